// Flat-based triangles and the planar span writer.
#include "display/vga.h"
#include "raster/edge.h"
#include "raster/triangle.h"

// Pixels of a 320 x 200 page: index y * 320 + x.
static constexpr uint16_t pixelsPerPage = 64000;

__attribute__((always_inline)) static inline void setMapMask(uint8_t mask) {
    // Index in the low byte, the mask (bit p: plane p) in the high byte.
    outWord(port::sequencerIndex, static_cast<uint16_t>(mask << 8 | sequencer::mapMask));
}

// Pixel (x, y) has index y * 320 + x; 320 * y is formed as 256 * y + 64 * y.
static inline uint16_t rowStart(int16_t y) {
    const uint16_t row = static_cast<uint16_t>(y);
    uint16_t times256 = static_cast<uint16_t>(row << 8);
    // An empty asm the value passes through: without it -Os folds the two
    // shifts back into a multiplication by 320, shorter but several times
    // slower on a 386.
    asm("" : "+r"(times256));
    return static_cast<uint16_t>(times256 + (row << 6));
}

// The span writer itself, for spans the caller keeps within the page.
//
// Pixel i lies in plane i mod 4 at byte page + i div 4. The head covers the
// pixels before the first group of four, the middle the whole groups with
// one store each, the tail what is left:
//   head from plane 1: 0x02, 0x06, 0x0E; from plane 2: 0x04, 0x0C; from plane 3: 0x08
//   middle: 0x0F        tail: 0x01, 0x03, 0x07
// A head that ends inside its group is the head mask with the tail mask of
// where it ends. The masks come from two tables rather than shifts, and the
// writer is inlined into the row loops: on a 386 the fixed cost of a span
// is most of the cost of a face.
static const uint8_t headMasks[4] = {0x0F, 0x0E, 0x0C, 0x08};  // planes p to 3
static const uint8_t tailMasks[4] = {0x00, 0x01, 0x03, 0x07};  // planes 0 to n - 1

__attribute__((always_inline)) static inline void writeSpan(uint16_t index, uint16_t count) {
    const uint8_t colour = rasterState.colour;
    uint16_t offset = static_cast<uint16_t>(rasterState.page + (index >> 2));
    const uint16_t plane = index & 3;
    // One past the last pixel, counted from the start of the first group.
    uint16_t end = static_cast<uint16_t>(plane + count);
    if (plane != 0) {
        if (end < 4) {
            setMapMask(headMasks[plane] & tailMasks[end]);
            storeVideoByte(offset, colour);
            return;
        }
        setMapMask(headMasks[plane]);
        storeVideoByte(offset, colour);
        ++offset;
        end = static_cast<uint16_t>(end - 4);
        if (end == 0) return;
    }
    const uint16_t groups = end >> 2;
    if (groups) {
        setMapMask(0x0F);
        fillVideoBytes(offset, colour, groups);
        offset = static_cast<uint16_t>(offset + groups);
        end &= 3;
        if (end == 0) return;
    }
    setMapMask(tailMasks[end]);
    storeVideoByte(offset, colour);
}

void drawSpan(uint16_t index, uint16_t count) {
    if (index >= pixelsPerPage) return;
    if (count > pixelsPerPage - index) count = static_cast<uint16_t>(pixelsPerPage - index);
    writeSpan(index, count);
}

void fillOnScreenFlatTriangle() {
    RasterState& s = rasterState;
    int16_t y = s.apexY;
    if (y == s.baseY) return;
    int16_t rowStep;
    int32_t height;
    if (y < s.baseY) {
        rowStep = 1;  // apex above the base: downward
        height = s.baseY - y;
    } else {
        rowStep = -1;  // apex below the base: upward
        height = y - s.baseY;
    }
    // 16.16 columns per row, truncated toward zero. An edge running right
    // can therefore end one column short of its base end.
    const int32_t leftStep = static_cast<int32_t>(s.baseLeftX - s.apexX) * 65536 / height;
    const int32_t rightStep = static_cast<int32_t>(s.baseRightX - s.apexX) * 65536 / height;
    int32_t left = static_cast<int32_t>(s.apexX) * 65536;
    int32_t right = left;
    // Apex row and base row both: height + 1 spans.
    for (int32_t rows = height + 1; rows != 0; --rows) {
        const int16_t xl = static_cast<int16_t>(left >> 16);
        const int16_t xr = static_cast<int16_t>(right >> 16);
        // The left step never exceeds the right one, so xl <= xr.
        writeSpan(static_cast<uint16_t>(rowStart(y) + xl), static_cast<uint16_t>(xr - xl + 1));
        left += leftStep;
        right += rightStep;
        y = static_cast<int16_t>(y + rowStep);
    }
    s.apexY = y;
}

// (dx * 65536) / h truncated toward zero, for |dx| <= 65,535 and 1 <= h <= 65,535.
ExactStep exactStep(int32_t dx, int32_t h) {
    uint32_t magnitude = dx < 0 ? static_cast<uint32_t>(-dx) : static_cast<uint32_t>(dx);
    uint32_t height = static_cast<uint32_t>(h);
    uint32_t whole = magnitude / height;
    // The remainder is below h, so shifted by 16 it still fits 32 bits.
    uint32_t fraction = ((magnitude % height) << 16) / height;
    if (dx >= 0) return {static_cast<int32_t>(whole), static_cast<uint16_t>(fraction)};
    if (fraction == 0) return {-static_cast<int32_t>(whole), 0};
    return {-static_cast<int32_t>(whole) - 1, static_cast<uint16_t>(0x10000u - fraction)};
}

// k * step.columns cannot overflow: k * step / 65536 lies within the edge's
// column difference and the fraction part adds less than k.
ExactPosition exactPosition(int16_t x, ExactStep step, int32_t k) {
    uint32_t part = static_cast<uint32_t>(k) * step.fraction;
    return {x + k * step.columns + static_cast<int32_t>(part >> 16), static_cast<uint16_t>(part)};
}

// Any other rasterState: the rows and columns the on-screen fill would give
// if its arithmetic were exact, limited to rows 0-199 and columns 0-319.
// Rows off the screen are skipped without being walked, so at most 200 rows
// are visited; a row whose span misses the screen makes no store at all.
static void fillClippedFlatTriangle() {
    RasterState& s = rasterState;
    const int32_t apexY = s.apexY;
    const int32_t baseY = s.baseY;
    if (apexY == baseY) return;
    int16_t baseLeft = s.baseLeftX;
    int16_t baseRight = s.baseRightX;
    if (baseLeft > baseRight) {
        baseLeft = s.baseRightX;
        baseRight = s.baseLeftX;
    }
    const int32_t rowStep = apexY < baseY ? 1 : -1;
    const int32_t height = (baseY - apexY) * rowStep;
    s.apexY = static_cast<int16_t>(static_cast<uint16_t>(baseY + rowStep));

    // The visible rows, first to last in drawing order.
    int32_t first, last;
    if (rowStep > 0) {
        first = apexY > 0 ? apexY : 0;
        last = baseY < 199 ? baseY : 199;
        if (first > last) return;
    } else {
        first = apexY < 199 ? apexY : 199;
        last = baseY > 0 ? baseY : 0;
        if (first < last) return;
    }
    const ExactStep leftStep = exactStep(baseLeft - s.apexX, height);
    const ExactStep rightStep = exactStep(baseRight - s.apexX, height);
    const int32_t skipped = (first - apexY) * rowStep;
    ExactPosition left = exactPosition(s.apexX, leftStep, skipped);
    ExactPosition right = exactPosition(s.apexX, rightStep, skipped);
    for (int32_t y = first;; y += rowStep) {
        if (right.column >= 0 && left.column < 320) {
            const int16_t xl = static_cast<int16_t>(left.column > 0 ? left.column : 0);
            const int16_t xr = static_cast<int16_t>(right.column < 319 ? right.column : 319);
            writeSpan(static_cast<uint16_t>(rowStart(static_cast<int16_t>(y)) + xl),
                      static_cast<uint16_t>(xr - xl + 1));
        }
        if (y == last) break;
        advance(left, leftStep);
        advance(right, rightStep);
    }
}

void fillFlatTriangle() {
    const RasterState& s = rasterState;
    if (onScreenColumn(s.apexX) && onScreenRow(s.apexY) && onScreenRow(s.baseY) &&
        onScreenColumn(s.baseLeftX) && onScreenColumn(s.baseRightX) && s.baseLeftX <= s.baseRightX) {
        fillOnScreenFlatTriangle();
    } else {
        fillClippedFlatTriangle();
    }
}
