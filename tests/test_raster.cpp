// The rasteriser: span writer, flat-based fill and triangle setup, checked
// through the adapter model's log of Map Mask writes and stores and through
// the pixels they leave.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <random>
#include <vector>

#include "display/mode.h"
#include "display/vga.h"
#include "platform/native/log.h"
#include "raster/triangle.h"
#include "support.h"

namespace {

using namespace testing_support;
using vga::Access;
using vga::adapter;

// The colour is nonzero, so a painted byte differs from the cleared planes and a pixel that reads
// 0 was left alone.
constexpr uint8_t testColour = 0xA5;

// One row of a fill: columns left to right of row y, both included.
struct Span {
    int y, left, right;
    bool operator==(const Span& o) const { return y == o.y && left == o.left && right == o.right; }
};

std::ostream& operator<<(std::ostream& os, const Span& s) {
    return os << "(" << s.y << ": " << s.left << "-" << s.right << ")";
}

struct Vertex {
    int16_t x, y;
};

// Planar mode with every plane cleared, the log switched on and empty.
void planarAdapter() {
    freshAdapter(false);
    enterPlanarMode();
    // Clearing the log comes after the mode change, so whatever the set-up recorded stays out of
    // the accesses a test compares.
    adapter.log.clear();
    adapter.logging = true;
}

// A word written to the sequencer's index port carries the register index in its low byte and the
// register's value in its high byte, so mask 0x0E goes out as 0x0E above the Map Mask index.
Access mapMaskWrite(uint8_t mask) { return outWordTo(port::sequencerIndex, uint16_t(mask << 8 | sequencer::mapMask)); }
Access store(uint16_t offset, uint8_t colour) { return {Access::videoByte, offset, colour}; }

// The accesses that paint pixel indices first to last of a page: group by
// group, the planes the span covers in that group, a Map Mask write
// whenever they differ from the previous group's, and one store.
void appendSpanAccesses(std::vector<Access>& out, uint16_t page, uint8_t colour, int first, int last) {
    // No mask built below is negative, so the first group counts as a change and a span opens with
    // a Map Mask write. Pixels 5 to 14 give groups 1, 2 and 3 with masks 0x0E, 0x0F and 0x07,
    // hence three writes and three stores; pixels 0 to 319 give one write and 80 stores.
    int previousMask = -1;
    for (int group = first / 4; group <= last / 4; ++group) {
        int mask = 0;
        for (int plane = 0; plane < 4; ++plane) {
            // Four neighbouring pixels share one offset, one in each plane: pixel 5 is plane 1 of
            // group 1.
            int i = 4 * group + plane;
            if (i >= first && i <= last) mask |= 1 << plane;
        }
        if (mask != previousMask) out.push_back(mapMaskWrite(uint8_t(mask)));
        previousMask = mask;
        out.push_back(store(uint16_t(page + group), colour));
    }
}

// The mask is forgotten between spans, so two spans in a row with the same mask still expect a Map
// Mask write each.
std::vector<Access> spanAccesses(uint16_t page, uint8_t colour, const std::vector<Span>& spans) {
    std::vector<Access> out;
    for (const Span& s : spans) appendSpanAccesses(out, page, colour, s.y * 320 + s.left, s.y * 320 + s.right);
    return out;
}

// Reads the log back as spans in the order drawn, as the log's own reader
// finds them (vga::findSpans, by the span writer's masks), and checks that
// it holds nothing but well-formed spans: Map Mask writes and byte stores
// of `colour`, exactly the accesses those spans make by the closed form of
// appendSpanAccesses.
std::vector<Span> drawnSpans(uint16_t page, uint8_t colour = testColour) {
    std::vector<Span> spans;
    for (const vga::Span& found : vga::findSpans(adapter.log)) {
        const int first = found.firstPixel;  // within the page: the pages here start 16 KiB apart
        const int last = first + found.pixels - 1;
        // The row comes from the first pixel alone. If a found span ran over the end of its row,
        // say pixels 319 to 320, it would become row 0 from 319 to 0, and the comparison below
        // would fail because that span rebuilds to no accesses.
        spans.push_back({first / 320, first % 320, last % 320});
    }
    // GoogleTest's ASSERT macros need a function returning void, so this check uses EXPECT: a
    // malformed log is reported and the caller still gets the spans to compare.
    EXPECT_EQ(adapter.log, spanAccesses(page, colour, spans)) << "the log is not made of whole spans";
    return spans;
}

using Memory = std::vector<uint32_t>;
// Each word holds the four planes' bytes at one offset, plane 0 in the lowest eight bits. Take the
// snapshot before drawing; it is a copy and later stores do not change it.
Memory memorySnapshot() { return Memory(adapter.memory.words, adapter.memory.words + 0x10000); }

// Every byte of every plane is as in `before`, except the pixels of
// `painted` (indices into the page at `page`), which hold `colour`.
void expectOnlyPixelsPainted(const Memory& before, uint16_t page, const std::vector<bool>& painted,
                             uint8_t colour = testColour) {
    // Reports stop once ten bytes are wrong, so a badly broken fill does not flood the output. The
    // limit is tested between offsets, so the four planes of the last offset can take the total to
    // 13.
    int wrong = 0;
    for (uint32_t offset = 0; offset < 0x10000 && wrong < 10; ++offset) {
        for (int plane = 0; plane < 4; ++plane) {
            uint8_t was = uint8_t(before[offset] >> (8 * plane));
            uint8_t now = vga::planeByte(plane, uint16_t(offset));
            // The subtraction wraps at 16 bits, which turns offsets below the page into large
            // ones: with page 0x4000, offset 0x3FFF becomes 0xFFFF and its index starts at 262140.
            // That is beyond 64000, so such a byte must keep its old value.
            uint32_t index = 4 * uint16_t(offset - page) + plane;
            uint8_t expected = index < 64000 && painted[index] ? colour : was;
            if (now != expected) {
                ADD_FAILURE() << "plane " << plane << " offset 0x" << std::hex << offset << std::dec << " (pixel "
                              << index % 320 << ", " << index / 320 << ") is " << int(now) << ", not "
                              << int(expected);
                ++wrong;
            }
        }
    }
}

// Spans may overlap, as they do on the row shared by the two parts of a split triangle; a pixel
// marked twice is simply painted. The columns must lie on the page, since the index is not
// checked.
std::vector<bool> pixelsOf(const std::vector<Span>& spans) {
    std::vector<bool> painted(64000);
    for (const Span& s : spans)
        for (int x = s.left; x <= s.right; ++x) painted[s.y * 320 + x] = true;
    return painted;
}

// Fills in the state that fillFlatTriangle reads, without going through fillTriangle, so a test
// can give it states that triangle set-up would not produce. Both ends of the base share one row,
// baseY.
void setFlat(int16_t apexX, int16_t apexY, int16_t baseLeftX, int16_t baseY, int16_t baseRightX,
             uint16_t page = 0x4000) {
    rasterState.colour = testColour;
    rasterState.page = page;
    rasterState.apexX = apexX;
    rasterState.apexY = apexY;
    rasterState.baseLeftX = baseLeftX;
    rasterState.baseY = baseY;
    rasterState.baseRightX = baseRightX;
}

void fill(const Vertex v[3], uint16_t page, int16_t colour = testColour) {
    fillTriangle(v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, colour, page);
}

// ---------------------------------------------------------------------------
// drawSpan

struct SpanWrite {
    uint8_t mask;
    uint16_t offset;  // from the page
    int stores;       // at consecutive offsets
};

struct DrawSpanCase {
    uint16_t page, index, count;
    std::vector<SpanWrite> writes;
};

// GoogleTest prints a failing parameter with this operator; without one it would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const DrawSpanCase& c) {
    return os << "drawSpan(" << c.index << ", " << c.count << ") page 0x" << std::hex << c.page << std::dec;
}

class DrawSpan : public testing::TestWithParam<DrawSpanCase> {};

TEST_P(DrawSpan, WritesHeadMiddleAndTailMasksBeforeTheirStores) {
    const DrawSpanCase& c = GetParam();
    planarAdapter();
    Memory before = memorySnapshot();
    rasterState.colour = testColour;
    rasterState.page = c.page;
    drawSpan(c.index, c.count);

    std::vector<Access> expected;
    for (const SpanWrite& w : c.writes) {
        expected.push_back(mapMaskWrite(w.mask));
        for (int i = 0; i < w.stores; ++i) expected.push_back(store(uint16_t(c.page + w.offset + i), testColour));
    }
    EXPECT_EQ(adapter.log, expected);
    // The case must end within the 64000 pixels of the page, because this vector is indexed
    // without a check. Spans that run past the end are tested in DrawSpanLimits, which compares
    // the log alone.
    std::vector<bool> painted(64000);
    for (int i = c.index; i < c.index + c.count; ++i) painted[i] = true;
    expectOnlyPixelsPainted(before, c.page, painted);
}

// In the long case, pixels 1 to 257 split into a head of 1 to 3, 63 whole groups from 4 to 255,
// and a tail of 256 and 257, whose mask is 0x03. A count of 0 still makes one mask write and one
// store, but mask 0 enables no plane, so memory stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Spans, DrawSpan,
    testing::Values(
        DrawSpanCase{0x4000, 5, 10, {{0x0E, 1, 1}, {0x0F, 2, 1}, {0x07, 3, 1}}},
        DrawSpanCase{0x0000, 0, 320, {{0x0F, 0, 80}}},
        DrawSpanCase{0x0000, 0, 1, {{0x01, 0, 1}}},
        DrawSpanCase{0x0000, 1, 1, {{0x02, 0, 1}}},
        DrawSpanCase{0x0000, 2, 1, {{0x04, 0, 1}}},
        DrawSpanCase{0x0000, 3, 1, {{0x08, 0, 1}}},
        DrawSpanCase{0x0000, 1, 2, {{0x06, 0, 1}}},   // head ends inside its group
        DrawSpanCase{0x0000, 1, 3, {{0x0E, 0, 1}}},
        DrawSpanCase{0x0000, 2, 2, {{0x0C, 0, 1}}},
        DrawSpanCase{0x0000, 0, 3, {{0x07, 0, 1}}},   // a tail alone
        DrawSpanCase{0x0000, 2, 4, {{0x0C, 0, 1}, {0x03, 1, 1}}},
        DrawSpanCase{0x0000, 3, 5, {{0x08, 0, 1}, {0x0F, 1, 1}}},
        DrawSpanCase{0x4000, 1, 257, {{0x0E, 0, 1}, {0x0F, 1, 63}, {0x03, 64, 1}}},
        DrawSpanCase{0x4000, 63680, 320, {{0x0F, 15920, 80}}},  // the last row
        DrawSpanCase{0x4000, 63999, 1, {{0x08, 15999, 1}}},
        DrawSpanCase{0x0000, 0, 0, {{0x00, 0, 1}}},   // count 0: no pixel changes
        DrawSpanCase{0x4000, 7, 0, {{0x00, 1, 1}}}));

// The span is cut at pixel 64000, and a start at or beyond that makes no access, not even the mask
// 0 write that a count of 0 gives on the page. The large counts also test the width of the sum:
// 63000 + 65535 is 128535, which would be 62999 in 16 bits and end before the start.
TEST(DrawSpanLimits, LeavesOutPixelsBeyondTheScreen) {
    struct Case {
        uint16_t index, count;
        std::vector<Access> expected;  // page 0x4000
    } cases[] = {
        {63998, 5, {mapMaskWrite(0x0C), store(0x4000 + 15999, testColour)}},
        {63000, 65535, {}},  // filled below
        {64000, 1, {}},
        {64000, 0, {}},
        {65535, 65535, {}},
    };
    // Pixels 63000 to 63999 are whole groups, 15750 to 15999, so this adds one write of mask 0x0F
    // and 250 stores.
    appendSpanAccesses(cases[1].expected, 0x4000, testColour, 63000, 63999);
    for (const Case& c : cases) {
        planarAdapter();
        rasterState.colour = testColour;
        rasterState.page = 0x4000;
        drawSpan(c.index, c.count);
        EXPECT_EQ(adapter.log, c.expected) << c.index << " " << c.count;
    }
}

// ---------------------------------------------------------------------------
// fillFlatTriangle

struct FlatCase {
    int16_t apexX, apexY, baseLeftX, baseY, baseRightX;
    std::vector<Span> spans;
    // After a fill this is one row beyond the base in the direction walked: 5 for rows 0 to 4, -1
    // for rows 4 to 0. When nothing is drawn it is the starting row.
    int16_t apexYAfter;
};

std::ostream& operator<<(std::ostream& os, const FlatCase& c) {
    return os << "apex (" << c.apexX << ", " << c.apexY << ") base " << c.baseLeftX << "-" << c.baseRightX
              << " on row " << c.baseY;
}

// The instantiated suite is registered as OnScreen/FlatFill, so the plain tests below that also
// use the name FlatFill form a separate suite.
class FlatFill : public testing::TestWithParam<FlatCase> {};

TEST_P(FlatFill, WalksFromTheApexToTheBase) {
    const FlatCase& c = GetParam();
    planarAdapter();
    Memory before = memorySnapshot();
    setFlat(c.apexX, c.apexY, c.baseLeftX, c.baseY, c.baseRightX);
    fillFlatTriangle();
    EXPECT_EQ(drawnSpans(0x4000), c.spans);
    expectOnlyPixelsPainted(before, 0x4000, pixelsOf(c.spans));
    EXPECT_EQ(rasterState.apexY, c.apexYAfter);
    // Nothing but apexY is consumed.
    EXPECT_EQ(rasterState.apexX, c.apexX);
    EXPECT_EQ(rasterState.baseLeftX, c.baseLeftX);
    EXPECT_EQ(rasterState.baseY, c.baseY);
    EXPECT_EQ(rasterState.baseRightX, c.baseRightX);
    EXPECT_EQ(rasterState.colour, testColour);
    EXPECT_EQ(rasterState.page, 0x4000);
}

// One column over three rows is a step of 65536 / 3, truncated to 21845. After three rows a
// right-running edge stands at 65535, still column 0, while a left-running one stands at -65535,
// which floors to -1 and so reaches its end. This is why the two narrow cases differ.
INSTANTIATE_TEST_SUITE_P(
    OnScreen, FlatFill,
    testing::Values(
        FlatCase{10, 0, 6, 4, 14, {{0, 10, 10}, {1, 9, 11}, {2, 8, 12}, {3, 7, 13}, {4, 6, 14}}, 5},
        FlatCase{10, 4, 6, 0, 14, {{4, 10, 10}, {3, 9, 11}, {2, 8, 12}, {1, 7, 13}, {0, 6, 14}}, -1},
        // The right edge ends one column short: (1, 3) stays unpainted.
        FlatCase{0, 0, 0, 3, 1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 4},
        // A left-running edge reaches its end exactly.
        FlatCase{1, 0, 0, 3, 1, {{0, 1, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}}, 4},
        FlatCase{319, 199, 319, 198, 319, {{199, 319, 319}, {198, 319, 319}}, 197},
        FlatCase{5, 7, 5, 7, 5, {}, 7},         // apex on the base row: nothing
        FlatCase{0, 100, 0, 100, 319, {}, 100}));

// The right edge moves 159 columns in 199 rows, a step of 52362. On the last row it has gone
// 10420038, short of 159 * 65536 = 10420224, so it shows column 160 + 158 = 318. The left edge
// falls short too, but its floor still gives -160 and column 0.
TEST(FlatFill, FullWidthBaseEndsOneColumnShortAtTheRight) {
    planarAdapter();
    setFlat(160, 199, 0, 0, 319);
    fillFlatTriangle();
    std::vector<Span> spans = drawnSpans(0x4000);
    ASSERT_EQ(spans.size(), 200u);
    for (size_t i = 0; i < spans.size(); ++i) ASSERT_EQ(spans[i].y, 199 - int(i));
    EXPECT_EQ(spans.front(), (Span{199, 160, 160}));
    EXPECT_EQ(spans.back(), (Span{0, 0, 318}));
    EXPECT_EQ(rasterState.apexY, -1);
}

// ---------------------------------------------------------------------------
// fillTriangle on the screen

struct TriangleCase {
    // The name becomes the suffix of the generated test's name, so it must be unique in the list
    // and made of characters GoogleTest accepts there.
    const char* name;
    Vertex v[3];
    std::vector<Span> spans;
};

std::ostream& operator<<(std::ostream& os, const TriangleCase& c) { return os << c.name; }

class Triangle : public testing::TestWithParam<TriangleCase> {};

// A split triangle is filled from the top vertex down to the middle row, then from the bottom
// vertex up to the same row. The middle row is therefore listed twice, and the order of the
// expected spans matters.
TEST_P(Triangle, FillsItsRowsInOrder) {
    const TriangleCase& c = GetParam();
    planarAdapter();
    Memory before = memorySnapshot();
    fill(c.v, 0x4000);
    EXPECT_EQ(drawnSpans(0x4000), c.spans);
    expectOnlyPixelsPainted(before, 0x4000, pixelsOf(c.spans));
}

// The two parts can disagree on the middle row because their steps are truncated separately. In
// middleRowsDiffer the long edge crosses row 6 at column 1. From above, the left edge has gone 6 *
// 10922 = 65532 and still shows column 0; from below, the right edge has gone 3 * 218453 = 655359,
// nine columns rather than ten, and shows 11 instead of 12.
INSTANTIATE_TEST_SUITE_P(
    OnScreen, Triangle,
    testing::Values(
        TriangleCase{"flatBottom", {{10, 0}, {6, 4}, {14, 4}},
                     {{0, 10, 10}, {1, 9, 11}, {2, 8, 12}, {3, 7, 13}, {4, 6, 14}}},
        TriangleCase{"flatTopDrawnUpward", {{6, 0}, {14, 0}, {10, 4}},
                     {{4, 10, 10}, {3, 9, 11}, {2, 8, 12}, {1, 7, 13}, {0, 6, 14}}},
        TriangleCase{"splitLongEdgeRight", {{10, 0}, {2, 4}, {16, 8}},
                     {{0, 10, 10}, {1, 8, 10}, {2, 6, 11}, {3, 4, 12}, {4, 2, 13},
                      {8, 16, 16}, {7, 12, 15}, {6, 9, 14}, {5, 5, 13}, {4, 2, 13}}},
        TriangleCase{"splitLongEdgeLeft", {{10, 0}, {18, 4}, {4, 8}},
                     {{0, 10, 10}, {1, 9, 12}, {2, 8, 14}, {3, 7, 16}, {4, 7, 18},
                      {8, 4, 4}, {7, 4, 7}, {6, 5, 11}, {5, 6, 14}, {4, 7, 18}}},
        // Row 6 is 0-12 from the upper part and 1-11 from the lower.
        TriangleCase{"middleRowsDiffer", {{0, 0}, {12, 6}, {2, 9}},
                     {{0, 0, 0}, {1, 0, 2}, {2, 0, 4}, {3, 0, 6}, {4, 0, 8}, {5, 0, 10}, {6, 0, 12},
                      {9, 2, 2}, {8, 1, 5}, {7, 1, 8}, {6, 1, 11}}},
        // m is -218453: the long edge's column on row 1 is 10 + floor(-3.33) = 6.
        TriangleCase{"longEdgeColumnIsFloored", {{10, 0}, {2, 1}, {0, 3}},
                     {{0, 10, 10}, {1, 2, 6}, {3, 0, 0}, {2, 1, 3}, {1, 2, 6}}},
        TriangleCase{"oneRow", {{2, 3}, {9, 3}, {5, 3}}, {}},
        TriangleCase{"onePoint", {{7, 7}, {7, 7}, {7, 7}}, {}},
        TriangleCase{"twoEqualTopVertices", {{10, 0}, {10, 0}, {20, 5}},
                     {{5, 20, 20}, {4, 18, 18}, {3, 16, 16}, {2, 14, 14}, {1, 12, 12}, {0, 10, 10}}},
        TriangleCase{"twoEqualBottomVertices", {{10, 0}, {20, 5}, {20, 5}},
                     {{0, 10, 10}, {1, 12, 12}, {2, 14, 14}, {3, 16, 16}, {4, 18, 18}, {5, 20, 20}}},
        TriangleCase{"diagonalLine", {{0, 0}, {5, 5}, {10, 10}},
                     {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5},
                      {10, 10, 10}, {9, 9, 9}, {8, 8, 8}, {7, 7, 7}, {6, 6, 6}, {5, 5, 5}}},
        TriangleCase{"verticalLine", {{10, 0}, {10, 5}, {10, 10}},
                     {{0, 10, 10}, {1, 10, 10}, {2, 10, 10}, {3, 10, 10}, {4, 10, 10}, {5, 10, 10},
                      {10, 10, 10}, {9, 10, 10}, {8, 10, 10}, {7, 10, 10}, {6, 10, 10}, {5, 10, 10}}},
        TriangleCase{"steepLine", {{0, 0}, {3, 1}, {9, 3}},
                     {{0, 0, 0}, {1, 3, 3}, {3, 9, 9}, {2, 6, 6}, {1, 3, 3}}},
        TriangleCase{"bottomRightCorner", {{319, 199}, {316, 199}, {319, 196}},
                     {{196, 319, 319}, {197, 318, 319}, {198, 317, 319}, {199, 316, 319}}}),
    [](const testing::TestParamInfo<TriangleCase>& test) { return std::string(test.param.name); });

// With the two top vertices on one row, the fill starts at the bottom vertex and works upward, so
// row 0 is the last span and shows the truncated right edge.
TEST(Triangle, FullWidthRowZeroEndsAtColumn318) {
    planarAdapter();
    fillTriangle(0, 0, 319, 0, 160, 199, testColour, 0x0000);
    std::vector<Span> spans = drawnSpans(0x0000);
    ASSERT_EQ(spans.size(), 200u);
    EXPECT_EQ(spans.front(), (Span{199, 160, 160}));
    EXPECT_EQ(spans.back(), (Span{0, 0, 318}));
    EXPECT_EQ(pixel(0x0000, 319, 0), 0);
    EXPECT_EQ(pixel(0x0000, 318, 0), testColour);
}

TEST(Triangle, SetsColourFromTheLowByteAndDrawsIntoTheGivenPageOnly) {
    planarAdapter();
    Memory before = memorySnapshot();
    // The high byte 0x7F is there to be dropped. Page 0x0000 is drawn so that the same pixel of
    // page 0x4000 can be seen to stay 0.
    fillTriangle(10, 0, 6, 4, 14, 4, int16_t(0x7F42), 0x0000);
    EXPECT_EQ(rasterState.colour, 0x42);
    EXPECT_EQ(rasterState.page, 0x0000);
    std::vector<Span> spans = drawnSpans(0x0000, 0x42);
    expectOnlyPixelsPainted(before, 0x0000, pixelsOf(spans), 0x42);
    EXPECT_EQ(pixel(0x0000, 10, 0), 0x42);
    EXPECT_EQ(pixel(0x4000, 10, 0), 0);
}

TEST(Triangle, LeavesTheLastPartsStateBehind) {
    planarAdapter();
    fillTriangle(10, 0, 2, 4, 16, 8, testColour, 0x4000);
    // The lower part: apex (16, 8) walked up to one row beyond the base row 4.
    EXPECT_EQ(rasterState.apexX, 16);
    EXPECT_EQ(rasterState.apexY, 3);
    EXPECT_EQ(rasterState.baseLeftX, 2);
    EXPECT_EQ(rasterState.baseY, 4);
    // This is where the long edge crosses row 4: its step is 6 * 65536 / 8 = 49152, four rows make
    // three columns, and 10 + 3 is 13.
    EXPECT_EQ(rasterState.baseRightX, 13);
}

// ---------------------------------------------------------------------------
// Reference: the rows and columns of an on-screen triangle from the closed
// form with 64-bit arithmetic.

int64_t truncatingStep(int64_t dx, int64_t h) { return dx * 65536 / h; }  // C++ division truncates
// Division truncates toward zero, so negative positions are negated and rounded up instead. For
// -218453 this is (218453 + 65535) / 65536 = 4, hence -4; an exact -65536 stays -1.
int64_t floorColumn(int64_t position) { return position >= 0 ? position / 65536 : -((-position + 65535) / 65536); }

void referenceFlat(std::vector<Span>& out, int apexX, int apexY, int baseLeft, int baseY, int baseRight) {
    // An apex on the base row draws nothing, and leaving here also keeps h from being zero in the
    // divisions below.
    if (apexY == baseY) return;
    int rowStep = apexY < baseY ? 1 : -1;
    int64_t h = std::abs(baseY - apexY);
    int64_t leftStep = truncatingStep(baseLeft - apexX, h), rightStep = truncatingStep(baseRight - apexX, h);
    // Both the apex row and the base row are included, giving h + 1 spans. Each position is a
    // product of the row number and the step, independent of the previous row, so the reference
    // does not repeat a running sum.
    for (int64_t k = 0; k <= h; ++k) {
        int64_t xl = apexX + floorColumn(k * leftStep), xr = apexX + floorColumn(k * rightStep);
        out.push_back({apexY + int(k) * rowStep, int(xl), int(xr)});
    }
}

std::vector<Span> referenceTriangle(Vertex a, Vertex b, Vertex c) {
    // Three conditional swaps put the vertices in order of y. Vertices on the same row may come
    // out either way round, which is harmless because the base ends are taken with min and max.
    if (b.y < a.y) std::swap(a, b);
    if (c.y < a.y) std::swap(a, c);
    if (c.y < b.y) std::swap(b, c);
    std::vector<Span> out;
    // This also catches three vertices on one row, for which referenceFlat adds nothing. Past this
    // point c.y is greater than a.y, so the long edge's division has a nonzero height.
    if (b.y == c.y) {
        referenceFlat(out, a.x, a.y, std::min(b.x, c.x), b.y, std::max(b.x, c.x));
        return out;
    }
    int64_t m = truncatingStep(c.x - a.x, c.y - a.y);
    int xm = a.x + int(floorColumn(m * (b.y - a.y)));
    // For a flat top a.y equals b.y, so this call adds nothing and the next one draws the whole
    // triangle upward from c.
    referenceFlat(out, a.x, a.y, std::min(xm, int(b.x)), b.y, std::max(xm, int(b.x)));
    referenceFlat(out, c.x, c.y, std::min(xm, int(b.x)), b.y, std::max(xm, int(b.x)));
    return out;
}

// Random vertices: on the screen, near it, anywhere in 16 bits, or from
// the values where limits lie.
class VertexSource {
  public:
    // The standard fixes the sequence of mt19937, so a seed repeats the same cases on each run.
    // The callers build vertices in braced lists, which are evaluated left to right, so the order
    // of the draws is fixed as well.
    explicit VertexSource(uint32_t seed) : random_(seed) {}

    int16_t edgeValue() {
        static const int16_t values[] = {-32768, -32767, -16385, -321, -320, -200, -2, -1, 0, 1, 2, 3, 4,
                                         198, 199, 200, 201, 316, 318, 319, 320, 321, 16384, 32766, 32767};
        return values[random_() % (sizeof values / sizeof values[0])];
    }
    int16_t any() { return int16_t(random_()); }
    // Both ends are included: between(0, 319) takes the remainder by 320. It needs lo not above
    // hi, and both within 16 bits.
    int16_t between(int lo, int hi) { return int16_t(lo + int(random_() % uint32_t(hi - lo + 1))); }

    Vertex onScreen() { return {between(0, 319), between(0, 199)}; }
    // Fully random coordinates land on the page for only 64000 of the 2^32 possible pairs, so the
    // other choices are what bring vertices onto the page and close to its edges. The last one
    // chooses separately for x and y.
    Vertex next() {
        switch (random_() % 5) {
            case 0: return onScreen();
            case 1: return {between(-400, 720), between(-300, 500)};
            case 2: return {any(), any()};
            case 3: return {edgeValue(), edgeValue()};
            default: return {random_() % 2 ? edgeValue() : between(-40, 360), random_() % 2 ? any() : between(-40, 240)};
        }
    }
    uint32_t raw() { return random_(); }

  private:
    std::mt19937 random_;
};

// Empties the log but not the video memory, so earlier triangles stay painted; that does not
// matter because the result is read from the log. planarAdapter must have run first to switch
// logging on.
std::vector<Span> fillAndRead(const Vertex v[3], uint16_t page) {
    adapter.log.clear();
    fill(v, page);
    return drawnSpans(page);
}

TEST(TriangleReference, OnScreenTrianglesFollowTheClosedForm) {
    planarAdapter();
    VertexSource source(1);
    for (int i = 0; i < 3000; ++i) {
        Vertex v[3] = {source.onScreen(), source.onScreen(), source.onScreen()};
        ASSERT_EQ(fillAndRead(v, 0x4000), referenceTriangle(v[0], v[1], v[2]))
            << v[0].x << "," << v[0].y << " " << v[1].x << "," << v[1].y << " " << v[2].x << "," << v[2].y;
    }
}

bool onScreen(Vertex v) { return v.x >= 0 && v.x <= 319 && v.y >= 0 && v.y <= 199; }

// A triangle is either drawn whole or refused; there is no clipping, so one vertex off the page
// means an empty list even if part of the triangle lies on it. The page alternates between 0x0000
// and 0x4000.
TEST(TriangleReference, TrianglesWithAVertexOffThePageStoreNothing) {
    planarAdapter();
    VertexSource source(2);
    for (int i = 0; i < 20000; ++i) {
        Vertex v[3] = {source.next(), source.next(), source.next()};
        const bool drawn = onScreen(v[0]) && onScreen(v[1]) && onScreen(v[2]);
        ASSERT_EQ(fillAndRead(v, i % 2 ? 0x4000 : 0x0000),
                  drawn ? referenceTriangle(v[0], v[1], v[2]) : std::vector<Span>{})
            << v[0].x << "," << v[0].y << " " << v[1].x << "," << v[1].y << " " << v[2].x << "," << v[2].y;
    }
}

// One vertex a step off each edge of the page, in each of the three
// places, or all far away: no Map Mask write, no store, and the state
// fillTriangle leaves is only its colour and page.
TEST(TriangleRefusal, OneVertexOffThePageStoresNothing) {
    const Vertex offPage[] = {{-1, 100}, {320, 100}, {160, -1}, {160, 200}, {-32768, -32768}, {32767, 32767}};
    for (const Vertex& off : offPage) {
        for (int place = 0; place < 3; ++place) {
            // This triangle lies wholly on the page, so the vertex put in its place is the sole
            // cause of a refusal.
            Vertex v[3] = {{100, 50}, {220, 60}, {160, 150}};
            v[place] = off;
            planarAdapter();
            // These values are markers: apexX and apexY must still be 1 and 2 after the refused
            // fill, while colour and page must have been replaced.
            setFlat(1, 2, 3, 4, 5);
            fill(v, 0x4000, 0x1234);
            EXPECT_TRUE(adapter.log.empty()) << off.x << "," << off.y << " in place " << place;
            EXPECT_EQ(rasterState.colour, 0x34);
            EXPECT_EQ(rasterState.page, 0x4000);
            EXPECT_EQ(rasterState.apexX, 1);
            EXPECT_EQ(rasterState.apexY, 2);
        }
    }
    // These triangles overlap the page although no vertex is on it, which shows that the vertices
    // decide the refusal and not the area covered.
    const Vertex around[][3] = {
        {{-1000, -1000}, {2000, -1000}, {-1000, 2000}},  // covers the page
        {{160, -100}, {-240, 300}, {560, 300}},
        {{-32768, 100}, {32767, 100}, {160, -32768}},
    };
    for (const auto& v : around) {
        planarAdapter();
        fill(v, 0x4000);
        EXPECT_TRUE(adapter.log.empty()) << v[0].x << "," << v[0].y;
    }
}

// A page whose 16,000 bytes would run past the end of the video window is
// refused; the last page inside it is drawn to its last byte.
TEST(TriangleRefusal, APagePastTheWindowStoresNothing) {
    const Vertex whole[3] = {{319, 0}, {0, 199}, {319, 199}};  // drawn downward to row 199, column 319
    planarAdapter();
    fill(whole, 0xC181);
    EXPECT_TRUE(adapter.log.empty());
    // The flat fill and the span writer must refuse the page themselves, as neither goes through
    // fillTriangle here. The drawSpan call below relies on the page this line leaves in the state.
    setFlat(10, 0, 6, 4, 14, 0xC181);
    fillFlatTriangle();
    EXPECT_TRUE(adapter.log.empty());
    drawSpan(0, 320);
    EXPECT_TRUE(adapter.log.empty());

    planarAdapter();
    // 0xC180 is 49536, and 49536 + 16000 is exactly 65536, so the page's last byte is 0xFFFF. One
    // byte higher, as above, and it would run past the end.
    fill(whole, 0xC180);
    ASSERT_FALSE(adapter.log.empty());
    EXPECT_EQ(adapter.log.back().kind, Access::videoByte);
    EXPECT_EQ(adapter.log.back().address, 0xFFFF);  // pixel (319, 199)
}

// The flat-based fill refuses a state with a coordinate off the page or a
// base given right to left, and leaves apexY as it was.
TEST(FlatFillRefusal, OffThePageOrReversedBaseStoresNothing) {
    const int16_t cases[][5] = {
        // apexX, apexY, baseLeftX, baseY, baseRightX
        {-1, 0, 6, 4, 14},  {320, 0, 6, 4, 14}, {10, -1, 6, 4, 14}, {10, 200, 6, 4, 14},
        {10, 0, -1, 4, 14}, {10, 0, 6, 200, 14}, {10, 0, 6, -1, 14}, {10, 0, 6, 4, 320},
        {10, 0, 14, 4, 6},  // reversed base
        {-50, -50, 500, 250, -300}, {0, -32768, -5, 32767, 400},
    };
    for (const auto& c : cases) {
        planarAdapter();
        setFlat(c[0], c[1], c[2], c[3], c[4]);
        fillFlatTriangle();
        EXPECT_TRUE(adapter.log.empty()) << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " " << c[4];
        // The apex row moves as rows are walked, so an unchanged value shows that the refusal came
        // before the first row.
        EXPECT_EQ(rasterState.apexY, c[1]);
    }
}

// ---------------------------------------------------------------------------
// Vertex order

TEST(TriangleOrder, AllSixOrdersGiveTheSameStoresInTheSameOrder) {
    std::vector<std::array<Vertex, 3>> triangles = {
        {{{10, 0}, {2, 4}, {16, 8}}}, {{{0, 0}, {12, 6}, {2, 9}}}, {{{10, 0}, {10, 0}, {20, 5}}},
        {{{6, 0}, {14, 0}, {10, 4}}}, {{{0, 0}, {319, 0}, {160, 199}}}, {{{160, 33}, {160, 100}, {80, 100}}},
        {{{5, 5}, {5, 5}, {5, 9}}}, {{{-300, 10}, {700, 10}, {30, 400}}}};  // the last one is refused
    VertexSource source(3);
    for (int i = 0; i < 300; ++i) triangles.push_back({source.onScreen(), source.onScreen(), source.onScreen()});
    for (int i = 0; i < 300; ++i) triangles.push_back({source.next(), source.next(), source.next()});
    planarAdapter();
    for (const auto& t : triangles) {
        std::array<int, 3> order = {0, 1, 2};
        adapter.log.clear();
        fillTriangle(t[0].x, t[0].y, t[1].x, t[1].y, t[2].x, t[2].y, testColour, 0x4000);
        const std::vector<Access> first = adapter.log;
        // The order starts sorted, so next_permutation yields the other five orders and then
        // returns false. Whole logs are compared, so the sequence of the stores must agree and not
        // just the pixels.
        while (std::next_permutation(order.begin(), order.end())) {
            const Vertex &a = t[order[0]], &b = t[order[1]], &c = t[order[2]];
            adapter.log.clear();
            fillTriangle(a.x, a.y, b.x, b.y, c.x, c.y, testColour, 0x4000);
            ASSERT_EQ(adapter.log, first) << t[0].x << "," << t[0].y << " " << t[1].x << "," << t[1].y << " "
                                          << t[2].x << "," << t[2].y << " order " << order[0] << order[1]
                                          << order[2];
        }
    }
}

// ---------------------------------------------------------------------------
// Anything at all

TEST(TriangleRandom, NoStoreLeavesThePageWhateverTheInput) {
    planarAdapter();
    VertexSource source(4);
    for (int i = 0; i < 150000; ++i) {
        Vertex v[3] = {source.next(), source.next(), source.next()};
        uint16_t page = uint16_t(source.raw());
        int16_t colour = int16_t(source.raw());
        adapter.log.clear();
        fill(v, page, colour);
        for (const Access& a : adapter.log) {
            bool mapMask = a.kind == Access::portOutWord && a.address == port::sequencerIndex &&
                           (a.value & 0xFF) == sequencer::mapMask;
            // The difference wraps to 16 bits, so an address just below the page becomes a large
            // number and fails the test against 16000.
            bool inPage = a.kind == Access::videoByte && uint16_t(a.address - page) < 16000 &&
                          a.value == uint8_t(colour);
            ASSERT_TRUE(mapMask || inPage)
                << testing::PrintToString(a) << " page 0x" << std::hex << page << std::dec << " triangle " << v[0].x
                << "," << v[0].y << " " << v[1].x << "," << v[1].y << " " << v[2].x << "," << v[2].y;
        }
        // The page is stored even when the triangle or the page itself is refused, so this holds
        // for each random input.
        ASSERT_EQ(rasterState.page, page);
    }
}

TEST(FlatFillRandom, NoStoreLeavesThePageWhateverTheState) {
    planarAdapter();
    VertexSource source(5);
    for (int i = 0; i < 50000; ++i) {
        Vertex apex = source.next(), left = source.next(), right = source.next();
        uint16_t page = uint16_t(source.raw());
        // The row of the third vertex goes unused, since the base has a single row.
        setFlat(apex.x, apex.y, left.x, left.y, right.x, page);  // the base may run right to left
        adapter.log.clear();
        fillFlatTriangle();
        for (const Access& a : adapter.log) {
            // Port writes are passed over here; the check concerns where the stores land.
            if (a.kind == Access::videoByte) {
                ASSERT_LT(uint16_t(a.address - page), 16000);
            }
        }
    }
}

}  // namespace
