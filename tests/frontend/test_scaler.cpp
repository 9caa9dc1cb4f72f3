// The window's own scaler: where the picture lands and which source pixel
// each window pixel shows.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/window/scaler.h"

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

// Presenting again only what changed: scaleArea must write exactly the
// window pixels whose source pixel lies in the area, with what a whole
// scale would write there, and say which rectangle that is.
TEST(Scaler, ScalesAnAreaIntoExactlyTheWindowPixelsThatShowIt) {
    struct Size {
        int width, height;
        bool integer;
    } sizes[] = {{640, 480, false}, {1000, 800, true}, {961, 721, false}, {100, 100, false}, {1280, 1024, false}};
    frontend::Area areas[] = {
        {0, 0, 320, 200},   // all of it
        {0, 0, 1, 1},       // corners
        {319, 199, 1, 1},
        {91, 37, 138, 113},  // about the solid's own
        {5, 150, 1, 50},     // one column to the bottom
    };
    std::vector<uint32_t> picture(64000);
    for (int i = 0; i < 64000; ++i) picture[i] = 0xFF000000u | i;
    for (const Size& size : sizes) {
        Scaler scaler;
        scaler.resize(size.width, size.height, size.integer);
        const int pitch = size.width * 4 + 8;
        std::vector<uint32_t> whole(pitch / 4 * size.height);
        scaler.scale(picture.data(), whole.data(), pitch);
        for (const frontend::Area& area : areas) {
            std::vector<uint32_t> out(whole.size(), 0xDEADBEEF);
            frontend::Area drawn = scaler.scaleArea(picture.data(), out.data(), pitch, area);
            for (int y = 0; y < size.height; ++y) {
                for (int x = 0; x < size.width; ++x) {
                    int px = x - scaler.left(), py = y - scaler.top();
                    bool shows = false;
                    if (px >= 0 && px < scaler.width() && py >= 0 && py < scaler.height()) {
                        int sx = (2 * px + 1) * 320 / (2 * scaler.width());
                        int sy = (2 * py + 1) * 200 / (2 * scaler.height());
                        shows = sx >= area.x && sx < area.x + area.width && sy >= area.y && sy < area.y + area.height;
                    }
                    bool inside = x >= drawn.x && x < drawn.x + drawn.width && y >= drawn.y && y < drawn.y + drawn.height;
                    ASSERT_EQ(inside, shows) << size.width << "x" << size.height << " at " << x << "," << y;
                    ASSERT_EQ(out[y * pitch / 4 + x], shows ? whole[y * pitch / 4 + x] : 0xDEADBEEF)
                        << size.width << "x" << size.height << " at " << x << "," << y;
                }
            }
        }
    }
}

// Frames of bytes (colour indices) and of words (colours): the search goes
// eight bytes at a time, so differences on either side of every such step.
template <typename Pixel>
void checkDifferingArea() {
    struct Case {
        std::vector<std::pair<int, int>> changed;  // pixels (x, y) that differ
        frontend::Area expected;
    } cases[] = {
        {{}, {0, 0, 0, 0}},
        {{{0, 0}}, {0, 0, 1, 1}},
        {{{319, 199}}, {319, 199, 1, 1}},
        {{{10, 20}, {200, 5}, {7, 150}}, {7, 5, 194, 146}},
        {{{100, 50}, {40, 60}, {300, 70}}, {40, 50, 261, 21}},  // widest rows not the first
        {{{8, 3}, {311, 3}}, {8, 3, 304, 1}},
        {{{1, 9}, {318, 9}}, {1, 9, 318, 1}},
        {{{15, 0}, {16, 199}}, {15, 0, 2, 200}},
        {{{160, 100}, {159, 101}, {161, 102}}, {159, 100, 3, 3}},
    };
    std::vector<Pixel> before(64000, Pixel(0x30)), now;
    for (const Case& c : cases) {
        now = before;
        for (auto [x, y] : c.changed) now[y * 320 + x] ^= 1;
        frontend::Area area = frontend::differingArea(now.data(), before.data(), 320, 200);
        EXPECT_EQ(std::vector<int>({area.x, area.y, area.width, area.height}),
                  std::vector<int>({c.expected.x, c.expected.y, c.expected.width, c.expected.height}))
            << sizeof(Pixel) << "-byte pixels, first change at " << (c.changed.empty() ? -1 : c.changed[0].first);
    }
}

TEST(ChangedArea, IsTheSmallestRectangleHoldingEveryDifference) {
    checkDifferingArea<uint8_t>();
    checkDifferingArea<uint32_t>();
}

TEST(ChangedArea, BandByBandHoldsEachBandsDifferences) {
    std::vector<uint8_t> before(64000, 7), now = before;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{5, 0}, {300, 7}, {100, 8}, {101, 12}, {50, 199}})
        now[y * 320 + x] = 9;
    frontend::Area bands[25];
    int count = frontend::differingBands(now.data(), before.data(), 320, 200, 8, bands);
    ASSERT_EQ(count, 3);
    std::vector<std::vector<int>> got;
    for (int i = 0; i < count; ++i) got.push_back({bands[i].x, bands[i].y, bands[i].width, bands[i].height});
    EXPECT_EQ(got, (std::vector<std::vector<int>>{{5, 0, 296, 8}, {100, 8, 2, 5}, {50, 199, 1, 1}}));
}
