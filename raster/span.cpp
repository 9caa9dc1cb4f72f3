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

// Anything but on-screen coordinates with the base's left end not right of
// its right end is refused: nothing is stored and apexY is left alone.
void fillFlatTriangle() {
    const RasterState& s = rasterState;
    if (onScreenColumn(s.apexX) && onScreenRow(s.apexY) && onScreenRow(s.baseY) && onScreenColumn(s.baseLeftX) &&
        onScreenColumn(s.baseRightX) && s.baseLeftX <= s.baseRightX)
        fillOnScreenFlatTriangle();
}
