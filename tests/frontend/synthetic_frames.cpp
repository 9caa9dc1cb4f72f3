// Feeds made-up frames through octa's PNG and GIF writers: a moving square
// over a gradient, a frame that repeats the one before, and a palette that
// changes halfway, the cases a still demo would never reach. Writes
// out.png, out.gif and, on standard output, the frames themselves (indices,
// then 256 colours as red, green, blue) for the test to compare.
#include <stdio.h>
#include <string.h>

#include <string>

#include "frontend/files/gif_writer.h"
#include "frontend/files/output_file.h"
#include "frontend/files/png_writer.h"

using namespace frontend;

constexpr int frameCount = 12;

static void makeFrame(int k, uint8_t indices[64000], uint32_t palette[256]) {
    int shown = k == 3 ? 2 : k;  // frame 3 repeats frame 2
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) indices[y * 320 + x] = uint8_t(y + x / 64);
    for (int y = 5 * shown; y < 5 * shown + 40; ++y)
        for (int x = 20 * shown; x < 20 * shown + 40; ++x) indices[y * 320 + x] = uint8_t(200 + shown);
    for (int i = 0; i < 256; ++i) {
        uint32_t blue = k < 6 ? 0 : uint32_t(i * 3 + k);
        palette[i] = 0xFF000000u | uint32_t(i) << 16 | uint32_t(255 - i) << 8 | (blue & 0xFF);
    }
}

static uint8_t indices[64000];
static uint32_t palette[256];
static uint32_t pixels[64000];

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::string error;
    static OutputFile png, gif;
    if (!png.create(argv[1], error) || !gif.create(argv[2], error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    static PngWriter apng(png);
    static GifWriter gifWriter(gif);
    bool ok = apng.beginAnimation(frameCount, 1, 10);
    for (int k = 0; k < frameCount; ++k) {
        makeFrame(k, indices, palette);
        for (int i = 0; i < 64000; ++i) pixels[i] = palette[indices[i]];
        ok = ok && apng.addFrame(pixels) && gifWriter.addFrame(indices, palette, 10);
        fwrite(indices, 1, sizeof indices, stdout);
        for (uint32_t c : palette) {
            uint8_t rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
            fwrite(rgb, 1, 3, stdout);
        }
    }
    ok = ok && apng.endAnimation() && gifWriter.finish() && png.commit(error) && gif.commit(error);
    if (!ok) fprintf(stderr, "writing failed: %s\n", error.c_str());
    return ok ? 0 : 1;
}
