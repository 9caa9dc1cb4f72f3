// The solid: faces with their normals and shades, the per-frame transform,
// culling and the triangles handed to the rasteriser.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "display/mode.h"
#include "model/octahedron.h"
#include "raster/triangle.h"
#include "support.h"

using namespace testing_support;

static std::vector<int> coords(const Point3D& p) { return {p.x, p.y, p.z}; }
static std::vector<int32_t> coords(const FixedVector& v) { return {v.x, v.y, v.z}; }

TEST(Face, NormalAndShadeFromThreePoints) {
    struct Case {
        Point3D a, b, c;
        FixedVector normal;
        int16_t shade;
    } cases[] = {
        {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 65536}, 63},
        {{0, 0, 0}, {0, 100, 0}, {100, 0, 0}, {0, 0, -65536}, -65},  // the other winding
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 65536}, 63},
        {{0, 0, 0}, {100, 0, 0}, {0, 100, 1}, {0, -655, 65536}, 63},  // L rounds down to 10000
        // Faces 0, 2 and 4 of the unrotated solid after the vertical scaling.
        {{0, -67, 0}, {0, 0, 80}, {-80, 0, 0}, {-35410, -42281, 35410}, 34},
        {{0, 66, 0}, {0, 0, 80}, {80, 0, 0}, {35187, 42651, 35187}, 34},
        {{-80, 0, 0}, {0, 0, -80}, {0, -67, 0}, {-35410, -42281, -35410}, -35},
    };
    for (const Case& c : cases) {
        Face f(c.a, c.b, c.c);
        EXPECT_EQ(coords(f.a), coords(c.a));
        EXPECT_EQ(coords(f.b), coords(c.b));
        EXPECT_EQ(coords(f.c), coords(c.c));
        EXPECT_EQ(coords(f.normal), coords(c.normal)) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
        EXPECT_EQ(f.shade, c.shade);
    }
}

TEST(Face, CollinearPointsGiveAFaceThatIsNeverDrawn) {
    struct Case {
        Point3D a, b, c;
    } cases[] = {{{0, 0, 0}, {5, 5, 5}, {10, 10, 10}}, {{3, 4, 5}, {3, 4, 5}, {3, 4, 5}}};
    for (const Case& c : cases) {
        Face f(c.a, c.b, c.c);
        EXPECT_EQ(coords(f.normal), (std::vector<int32_t>{0, 0, 0}));
        EXPECT_LT(f.shade, 0);
    }
}

TEST(Face, ShadeLevelBoundaries) {
    struct Case {
        int32_t z;
        int16_t shade;
    } cases[] = {{1, 0},       {1024, 0},   {1025, 1},   {2048, 1},  {2049, 2},
                 {64512, 62},  {64513, 63}, {65536, 63}, {0, -1},    {-65536, -65}};
    for (const Case& c : cases) EXPECT_EQ(shadeOf(c.z), c.shade) << c.z;
}

TEST(Octahedron, VerticesOfRadius80) {
    Octahedron solid(80);
    std::vector<std::vector<int>> expected = {{-80, 0, 0}, {0, -80, 0}, {80, 0, 0},
                                              {0, 80, 0},  {0, 0, -80}, {0, 0, 80}};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(coords(solid.vertices[i]), expected[i]) << i;
}

namespace {

struct Triangle {
    int16_t x1, y1, x2, y2, x3, y3, colour;
};

// The log of stores and Map Mask writes that `draw` makes, against the log
// that filling `expected` by hand makes: equal logs mean the same calls of
// fillTriangle in the same order.
void expectDrawnAs(int16_t ax, int16_t ay, int16_t az, int16_t bank, const std::vector<Triangle>& expected) {
    freshAdapter(false);
    enterPlanarMode();
    backPage = 0x4000;
    Octahedron solid(80);
    vga::adapter.logging = true;
    solid.draw(ax, ay, az, 160, 100, bank);
    std::vector<vga::Access> drawn = vga::adapter.log;

    vga::adapter.log.clear();
    for (const Triangle& t : expected) fillTriangle(t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, t.colour, 0x4000);
    ASSERT_FALSE(drawn.empty() && !expected.empty());
    EXPECT_TRUE(sameEntries(drawn, vga::adapter.log)) << "angles " << ax << " " << ay << " " << az;
}

// The faces `draw` left visible at these angles, with their colours.
std::vector<std::pair<int, int>> visibleFaces(const Octahedron& solid, int16_t bank = 0) {
    std::vector<std::pair<int, int>> out;
    for (int f = 0; f < 8; ++f)
        if (solid.faces[f].normal.z > 0) out.push_back({f, bank * 64 + solid.faces[f].shade});
    return out;
}

}  // namespace

TEST(Draw, UnrotatedSolid) {
    freshAdapter(false);
    enterPlanarMode();
    Octahedron solid(80);
    solid.draw(0, 0, 0, 160, 100, 0);
    // The floor in the scaling makes -80 become -67 but 80 become 66.
    std::vector<std::vector<int>> expected = {{-80, 0, 0}, {0, -67, 0}, {80, 0, 0},
                                              {0, 66, 0},  {0, 0, -80}, {0, 0, 80}};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(coords(solid.transformed[i]), expected[i]) << i;
    std::vector<Triangle> faces = {{160, 33, 160, 100, 80, 100, 34},
                                   {240, 100, 160, 100, 160, 33, 34},
                                   {160, 166, 160, 100, 240, 100, 34},
                                   {80, 100, 160, 100, 160, 166, 34}};
    expectDrawnAs(0, 0, 0, 0, faces);
    for (Triangle& t : faces) t.colour = 162;  // bank 2
    expectDrawnAs(0, 0, 0, 2, faces);
}

// How the numbers come about (geometry/fixed.h, model/octahedron.h). The
// table entries are the sines and cosines times 65536, truncated: sin 1 =
// 1143, cos 1 = 65526, sin 2 = 2287, cos 2 = 65496; sin 45 = cos 45 =
// 46340, sin 90 = 65536, cos 90 = 0. A turn takes (a, b) to
// ((a c - b s) >> 16, (a s + b c) >> 16): about z, then y, then x; then y
// becomes y * 54613 >> 16. At (2, 1, 2), vertex by vertex:
//   0 (-80, 0, 0)  z (-80, -3, 0)  y (-80, -3, -2)  x (-80, -3, -3)  y -3
//   1 (0, -80, 0)  z (2, -80, 0)   y (1, -80, 0)    x (1, -80, -3)   y -67
//   2 (80, 0, 0)   z (79, 2, 0)    y (78, 2, 1)     x (78, 1, 1)     y 0
//   3 (0, 80, 0)   z (-3, 79, 0)   y (-3, 79, -1)   x (-3, 78, 1)    y 64
//   4 (0, 0, -80)  z (0, 0, -80)   y (1, 0, -80)    x (1, 2, -80)    y 1
//   5 (0, 0, 80)   z (0, 0, 80)    y (-2, 0, 79)    x (-2, -3, 78)   y -3
// Face g is ring vertex g + 1, the near pole 5 and ring vertex g; face
// g + 4 ring vertex g, the far pole 4 and ring vertex g + 1; each moved by
// the centre (160, 100). A face is drawn when the z of its unit normal is
// positive, in the colour ceil(z / 1024) - 1. At (2, 1, 2) these are faces
// 0 to 3; face 0's (b - a) x (c - a) is (-3, 64, 81) x (-81, 64, 0) =
// (-5184, -6561, 4992), of length isqrt(94840641) = 9738, so z = 4992 *
// 65536 / 9738 = 33595 and the colour is 32; faces 1 to 3 have z 35028,
// 36657 and 35735, colours 34, 35 and 34. At (90, 45, 90) the vertices
// are (0, 0, -80), (56, -47, 0), (0, 0, 80), (-57, 47, 0), (56, 47, 0) and
// (-57, -47, 0), and faces 1, 2, 5 and 6 are drawn, with z 33199, 38031,
// 37583 and 33199.
TEST(Draw, TheSecondFrameAndAQuarterTurn) {
    freshAdapter(false);
    enterPlanarMode();
    Octahedron solid(80);
    solid.draw(2, 1, 2, 160, 100, 0);
    std::vector<std::vector<int>> expected = {{-80, -3, -3}, {1, -67, -3}, {78, 0, 1},
                                              {-3, 64, 1},   {1, 1, -80},  {-2, -3, 78}};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(coords(solid.transformed[i]), expected[i]) << i;
    expectDrawnAs(2, 1, 2, 0,
                  {{161, 33, 158, 97, 80, 97, 32},
                   {238, 100, 158, 97, 161, 33, 34},
                   {157, 164, 158, 97, 238, 100, 35},
                   {80, 97, 158, 97, 157, 164, 34}});
    expectDrawnAs(90, 45, 90, 0,
                  {{160, 100, 103, 53, 216, 53, 32},
                   {103, 147, 103, 53, 160, 100, 37},
                   {216, 53, 216, 147, 160, 100, 36},
                   {160, 100, 216, 147, 103, 147, 32}});
}

TEST(Draw, FacesSeenAlmostEdgeOn) {
    struct Case {
        int16_t ax, ay, az;
        std::vector<std::pair<int, int>> faces;  // index and colour
    } cases[] = {
        // The opposite faces 2 and 4 both end slightly positive.
        {36, 198, 36, {{2, 0}, {4, 0}, {5, 10}, {6, 55}, {7, 44}}},
        // The opposite faces 1 and 7 both end slightly negative.
        {328, 164, 328, {{4, 24}, {5, 58}, {6, 33}}},
        // Face 2's normal z is exactly 0.
        {206, 283, 206, {{3, 43}, {6, 13}, {7, 57}}},
    };
    for (const Case& c : cases) {
        // What draw filled: its stores against those of filling just the
        // faces listed, each in its colour, from the triangles it built.
        freshAdapter(false);
        enterPlanarMode();
        backPage = 0x4000;
        Octahedron solid(80);
        vga::adapter.logging = true;
        solid.draw(c.ax, c.ay, c.az, 160, 100, 0);
        const std::vector<vga::Access> drawn = vga::adapter.log;
        vga::adapter.log.clear();
        for (auto [f, colour] : c.faces) {
            const Face& face = solid.faces[f];
            fillTriangle(static_cast<int16_t>(face.a.x + 160), static_cast<int16_t>(face.a.y + 100),
                         static_cast<int16_t>(face.b.x + 160), static_cast<int16_t>(face.b.y + 100),
                         static_cast<int16_t>(face.c.x + 160), static_cast<int16_t>(face.c.y + 100),
                         static_cast<int16_t>(colour), 0x4000);
        }
        EXPECT_TRUE(sameEntries(drawn, vga::adapter.log)) << "angles " << c.ax << " " << c.ay << " " << c.az;
        if (c.ax == 206) {
            EXPECT_EQ(solid.faces[2].normal.z, 0);
        }
    }
}

TEST(Draw, TheWholeCycle) {
    freshAdapter(false);
    enterPlanarMode();
    Octahedron solid(80);
    std::map<size_t, int> framesWithFaces;
    std::set<int> shades;
    int16_t minX = 999, maxX = -999, minY = 999, maxY = -999;
    for (int n = 0; n < 360; ++n) {
        int16_t a2 = static_cast<int16_t>(2 * n % 360), a1 = static_cast<int16_t>(n);
        solid.draw(a2, a1, a2, 160, 100, 0);
        auto visible = visibleFaces(solid);
        ++framesWithFaces[visible.size()];
        for (auto [face, colour] : visible) shades.insert(colour);
        for (const Point3D& p : solid.transformed) {
            minX = std::min<int16_t>(minX, p.x + 160);
            maxX = std::max<int16_t>(maxX, p.x + 160);
            minY = std::min<int16_t>(minY, p.y + 100);
            maxY = std::max<int16_t>(maxY, p.y + 100);
        }
    }
    EXPECT_EQ(framesWithFaces, (std::map<size_t, int>{{3, 2}, {4, 355}, {5, 3}}));
    EXPECT_EQ(shades.size(), 64u);
    EXPECT_EQ(*shades.begin(), 0);
    EXPECT_EQ(*shades.rbegin(), 63);
    EXPECT_GE(minX, 80);
    EXPECT_LE(maxX, 240);
    EXPECT_GE(minY, 32);
    EXPECT_LE(maxY, 167);
}
