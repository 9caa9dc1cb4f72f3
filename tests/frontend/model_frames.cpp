// Writes the first N frames of the demo as the adapter model shows them, for
// the end-to-end tests to compare octa's files against: for each frame the
// 64000 colour indices, then the 256 DAC colours as 8-bit red, green, blue.
// Frame f is what the display takes over at the retrace of pass f + 1.
// Given frame numbers after N, writes only those, in order, still drawing
// every pass up to N.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "frontend/runner/demo_runner.h"
#include "platform/native/adapter.h"

static std::vector<uint8_t> frames;
static unsigned wanted;
static std::vector<unsigned> only;  // empty: every frame
static unsigned seen;                // frames shown so far

static void onFrameShown(void*, int64_t pass) {
    if (pass == frontend::noPass || seen >= wanted || pass < seen) return;
    unsigned frame = unsigned(pass);
    seen = frame + 1;
    if (seen == wanted) frontend::pressKey();
    if (!only.empty() && std::find(only.begin(), only.end(), frame) == only.end()) return;
    size_t at = frames.size();
    frames.resize(at + 64000 + 768);
    vga::scanoutIndices(&frames[at]);
    uint32_t palette[256];
    vga::paletteRgb(palette);
    for (int i = 0; i < 256; ++i) {
        frames[at + 64000 + 3 * i] = uint8_t(palette[i] >> 16);
        frames[at + 64000 + 3 * i + 1] = uint8_t(palette[i] >> 8);
        frames[at + 64000 + 3 * i + 2] = uint8_t(palette[i]);
    }
}

int main(int argc, char** argv) {
    if (argc < 2 || (wanted = unsigned(atoi(argv[1]))) == 0) {
        fprintf(stderr, "usage: octa_model_frames N [FRAME]...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) only.push_back(unsigned(atoi(argv[i])));
    frontend::DemoHooks hooks;
    hooks.frameShown = onFrameShown;
    frontend::runDemo(vga::ClockSource::virtualClock, hooks);
    return fwrite(frames.data(), 1, frames.size(), stdout) == frames.size() ? 0 : 1;
}
