// octa_native_frames: the frames the native build draws, in the layout of
// GRABBER.COM's files, so the DOSBox test can compare them byte for byte.
//
//   octa_native_frames DIR pass pass ...   (decimal, from 0, ascending)
//   octa_native_frames --pictures FILE COUNT
//
// Runs the program once on the adapter model with its virtual clock. At the
// key test that ends each chosen pass (the same point where GRABBER.COM
// takes its picture on DOS) it writes DIR/Gnnnnn.BIN: Start Address High
// and Low, the 256 DAC entries, then the first 32 KiB of planes 0 to 3. At
// the last chosen pass a key becomes pending, so the program leaves its loop
// there; the tool exits with the program's status.
//
// With --pictures it writes to FILE, for each of the passes 0 to COUNT - 1,
// the 64,000 colour indices of the page that pass drew, row by row, as the
// display shows it once that page is on screen.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "display/vga.h"
#include "frontend/runner/demo_runner.h"
#include "platform/native/adapter.h"

namespace {

constexpr uint32_t grabBytes = 0x8000;  // of each plane: pages 0x0000 and 0x4000

struct Grabber {
    std::string directory;
    std::vector<uint32_t> passes;
    size_t next = 0;
    bool failed = false;
};

bool writeGrab(const std::string& path) {
    std::vector<uint8_t> out;
    out.push_back(vga::adapter.crtc.registers[crtc::startAddressHigh]);
    out.push_back(vga::adapter.crtc.registers[crtc::startAddressLow]);
    for (const auto& entry : vga::adapter.dac.entries) out.insert(out.end(), entry, entry + 3);
    for (int plane = 0; plane < 4; ++plane)
        for (uint32_t a = 0; a < grabBytes; ++a) out.push_back(vga::planeByte(plane, static_cast<uint16_t>(a)));
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
    return fclose(f) == 0 && ok;
}

// Called by the runner at every key test, before it answers: the passes
// finished before it are the number of the pass ending.
void onKeyTest(void* context) {
    Grabber& g = *static_cast<Grabber*>(context);
    if (g.next == g.passes.size() || frontend::passesFinished() != g.passes[g.next]) return;
    char name[16];
    snprintf(name, sizeof name, "G%05u.BIN", static_cast<unsigned>(g.passes[g.next]));
    if (!writeGrab(g.directory + "/" + name)) {
        fprintf(stderr, "octa_native_frames: cannot write %s/%s\n", g.directory.c_str(), name);
        g.failed = true;
    }
    if (++g.next == g.passes.size()) frontend::pressKey();
}

struct Pictures {
    FILE* file;
    uint32_t count;
    bool failed = false;
};

// At the key test that ends pass n (n tests before it), the page it drew is
// the one the toggle has just made the other page.
void onPictureKeyTest(void* context) {
    Pictures& p = *static_cast<Pictures*>(context);
    uint16_t page = frontend::pageBeingDrawn() ^ 0x4000;
    static uint8_t picture[64000];
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            picture[y * 320 + x] = vga::planeByte(x % 4, static_cast<uint16_t>(page + 80 * y + x / 4));
    p.failed |= fwrite(picture, 1, sizeof picture, p.file) != sizeof picture;
    if (frontend::passesFinished() + 1 == p.count) frontend::pressKey();
}

int writePictures(const char* path, const char* countText) {
    char* end;
    unsigned long count = strtoul(countText, &end, 10);
    if (*end || end == countText || count == 0 || count > 100000) {
        fprintf(stderr, "octa_native_frames: the count must be a number from 1 to 100000: %s\n", countText);
        return 2;
    }
    Pictures p{fopen(path, "wb"), static_cast<uint32_t>(count)};
    if (!p.file) {
        fprintf(stderr, "octa_native_frames: cannot write %s\n", path);
        return 1;
    }
    frontend::DemoHooks hooks;
    hooks.keyCheck = onPictureKeyTest;
    hooks.context = &p;
    int status = frontend::runDemo(vga::ClockSource::virtualClock, hooks);
    if (fclose(p.file) != 0 || p.failed) {
        fprintf(stderr, "octa_native_frames: cannot write %s\n", path);
        return 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--pictures") return writePictures(argv[2], argv[3]);
    if (argc < 3) {
        fprintf(stderr, "usage: octa_native_frames DIR pass pass ...\n       octa_native_frames --pictures FILE COUNT\n");
        return 2;
    }
    Grabber g;
    g.directory = argv[1];
    for (int i = 2; i < argc; ++i) {
        char* end;
        unsigned long pass = strtoul(argv[i], &end, 10);
        if (*end || end == argv[i] || pass > 99999 || (!g.passes.empty() && pass <= g.passes.back())) {
            fprintf(stderr, "octa_native_frames: passes must be ascending decimal numbers: %s\n", argv[i]);
            return 2;
        }
        g.passes.push_back(static_cast<uint32_t>(pass));
    }
    frontend::DemoHooks hooks;
    hooks.keyCheck = onKeyTest;
    hooks.context = &g;
    int status = frontend::runDemo(vga::ClockSource::virtualClock, hooks);
    if (g.failed || g.next != g.passes.size()) return 1;
    return status;
}
