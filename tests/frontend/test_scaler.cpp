// The window's own scaler: where the picture lands and which source pixel
// each window pixel shows.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/scaler.h"

using frontend::Scaler;

TEST(Scaler, FitsThePictureAt4To3AndSamplesNearest) {
    struct Case {
        int width, height;
        bool integer;
        int left, top, w, h;
    } cases[] = {
        {640, 480, false, 0, 0, 640, 480},     // exactly twice 320x240
        {1000, 480, false, 180, 0, 640, 480},  // wide: bars left and right
        {640, 700, false, 0, 110, 640, 480},   // tall: bars above and below
        {1000, 800, true, 20, 40, 960, 720},   // whole multiples only
        {100, 100, false, 0, 12, 100, 75},     // smaller than the picture
    };
    std::vector<uint32_t> picture(64000);
    for (int i = 0; i < 64000; ++i) picture[i] = 0xFF000000u | i;
    for (const Case& c : cases) {
        Scaler scaler;
        scaler.resize(c.width, c.height, c.integer);
        EXPECT_EQ(scaler.left(), c.left);
        EXPECT_EQ(scaler.top(), c.top);
        EXPECT_EQ(scaler.width(), c.w);
        EXPECT_EQ(scaler.height(), c.h);
        const int pitch = c.width * 4 + 12;  // rows need not be packed
        std::vector<uint32_t> out(pitch / 4 * c.height, 0xDEADBEEF);
        scaler.scale(picture.data(), out.data(), pitch);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                uint32_t expected = 0;
                int px = x - c.left, py = y - c.top;
                if (px >= 0 && px < c.w && py >= 0 && py < c.h) {
                    // The source pixel under the centre of this one.
                    int sx = (2 * px + 1) * 320 / (2 * c.w), sy = (2 * py + 1) * 200 / (2 * c.h);
                    expected = picture[sy * 320 + sx];
                }
                ASSERT_EQ(out[y * pitch / 4 + x], expected) << c.width << "x" << c.height << " at " << x << "," << y;
            }
        }
    }
}
