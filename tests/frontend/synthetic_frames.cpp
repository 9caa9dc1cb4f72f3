// Feeds made-up frames through octa's PNG, GIF and video writers: a moving
// square over a gradient, a frame that repeats the one before, a palette
// that changes halfway, and frames of noise, where every row's filter and
// every predictor's choice is put to the test: the cases a still demo
// would never reach. Writes out.png, out.gif, out.mkv (FFV1) and, on
// standard output, the frames themselves (indices, then 256 colours as
// red, green, blue) for the test to compare.
#include <stdio.h>
#include <string.h>

#include <string>

#include "frontend/files/gif_writer.h"
#include "frontend/files/output_file.h"
#include "frontend/files/png_writer.h"
#include "frontend/files/video_writer.h"

using namespace frontend;

constexpr int frameCount = 12;

static void makeFrame(int k, uint8_t indices[64000], uint32_t palette[256]) {
    int shown = k == 3 ? 2 : k;  // frame 3 repeats frame 2
    uint32_t noise = 12345u + uint32_t(k);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            noise = noise * 1103515245u + 12345u;
            // Frames 9 and 10: noise, all over.
            indices[y * 320 + x] = k == 9 || k == 10 ? uint8_t(noise >> 24) : uint8_t(y + x / 64);
        }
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
    if (argc != 4) return 2;
    std::string error;
    static OutputFile png, gif, mkv;
    if (!png.create(argv[1], error) || !gif.create(argv[2], error) || !mkv.create(argv[3], error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    static PngWriter apng(png);
    static GifWriter gifWriter(gif);
    static VideoWriter video(mkv);
    static const VideoCodec ffv1{"ffv1", "matroska", "FFV1"};
    bool ok = apng.beginAnimation(frameCount, 1, 10) && video.begin(ffv1, 1, Ratio{1, 10}, error);
    for (int k = 0; k < frameCount; ++k) {
        makeFrame(k, indices, palette);
        for (int i = 0; i < 64000; ++i) pixels[i] = palette[indices[i]];
        ok = ok && apng.addFrame(pixels) && gifWriter.addFrame(indices, palette, 10) && video.addFrame(pixels, k);
        fwrite(indices, 1, sizeof indices, stdout);
        for (uint32_t c : palette) {
            uint8_t rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
            fwrite(rgb, 1, 3, stdout);
        }
    }
    ok = ok && apng.endAnimation() && gifWriter.finish() && video.finish() && png.commit(error) &&
         gif.commit(error) && mkv.commit(error);
    if (!ok) fprintf(stderr, "writing failed: %s\n", error.c_str());
    return ok ? 0 : 1;
}
