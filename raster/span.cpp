// Flat-based triangles and the planar span writer.
#include "display/vga.h"
#include "raster/edge.h"
#include "raster/span_masks.h"
#include "raster/triangle.h"

// Pixels of a 320 x 200 page: index y * 320 + x.
static constexpr uint16_t pixelsPerPage = 64000;

// The span writer itself, for spans the caller keeps within the page: the
// pixels with indices first to last (first <= last) in page `page`. Pixel
// i lies in plane i mod 4 at byte page + i div 4.
//
// The head covers the pixels before the first group of four, the middle
// the whole groups with one store each, the tail what is left, under the
// masks of raster/span_masks.h (the access log finds spans by them). The
// Map Mask words (index in the low byte, mask in the high byte, bit p for
// plane p) come from tables. The native row loop inlines the writer; the
// DOS one does the same in 386 code.
static constexpr uint16_t mapMaskWord(uint8_t mask) { return static_cast<uint16_t>(mask << 8 | sequencer::mapMask); }
static const uint16_t fromPlane[4] = {mapMaskWord(spanMasks::fromPlane[0]), mapMaskWord(spanMasks::fromPlane[1]),
                                      mapMaskWord(spanMasks::fromPlane[2]), mapMaskWord(spanMasks::fromPlane[3])};
static const uint16_t toPlane[4] = {mapMaskWord(spanMasks::toPlane[0]), mapMaskWord(spanMasks::toPlane[1]),
                                    mapMaskWord(spanMasks::toPlane[2]), mapMaskWord(spanMasks::toPlane[3])};

__attribute__((always_inline)) static inline void writeSpan(uint16_t first, uint16_t last, uint16_t page,
                                                            uint8_t colour) {
    uint16_t offset = static_cast<uint16_t>(page + (first >> 2));
    const uint16_t lastOffset = static_cast<uint16_t>(page + (last >> 2));
    const uint16_t firstPlane = first & 3;
    const uint16_t lastPlane = last & 3;
    if (offset == lastOffset) {
        outWord(port::sequencerIndex, fromPlane[firstPlane] & toPlane[lastPlane]);
        storeVideoByte(offset, colour);
        return;
    }
    if (firstPlane) {
        outWord(port::sequencerIndex, fromPlane[firstPlane]);
        storeVideoByte(offset, colour);
        ++offset;
    }
    // The whole groups: up to and with the last one when the span ends on
    // plane 3, else up to the one before it.
    if (lastPlane == 3) {
        outWord(port::sequencerIndex, mapMaskWord(spanMasks::whole));
        fillVideoBytes(offset, colour, static_cast<uint16_t>(lastOffset + 1 - offset));
        return;
    }
    if (lastOffset != offset) {
        outWord(port::sequencerIndex, mapMaskWord(spanMasks::whole));
        fillVideoBytes(offset, colour, static_cast<uint16_t>(lastOffset - offset));
    }
    outWord(port::sequencerIndex, toPlane[lastPlane]);
    storeVideoByte(lastOffset, colour);
}

void drawSpan(uint16_t index, uint16_t count) {
    if (index >= pixelsPerPage || !pageInWindow(rasterState.page)) return;
    if (count > pixelsPerPage - index) count = static_cast<uint16_t>(pixelsPerPage - index);
    if (count == 0) {  // a Map Mask of no planes and one store
        outWord(port::sequencerIndex, mapMaskWord(0x00));
        storeVideoByte(static_cast<uint16_t>(rasterState.page + (index >> 2)), rasterState.colour);
        return;
    }
    writeSpan(index, static_cast<uint16_t>(index + count - 1), rasterState.page, rasterState.colour);
}

// Pixel (x, y) has index y * 320 + x; 320 * y is formed as 256 * y + 64 * y.
static inline uint16_t rowStart(int16_t y) {
    const uint16_t row = static_cast<uint16_t>(y);
    uint16_t times256 = static_cast<uint16_t>(row << 8);
    // An empty asm the value passes through: without it -Oz folds the two
    // shifts back into a multiplication by 320, shorter but several times
    // slower on a 386.
    asm("" : "+r"(times256));
    return static_cast<uint16_t>(times256 + (row << 6));
}

#if defined(OCTA_DOS)
// The row loop on DOS: the loop below, written out in 386 code, since its
// fixed cost per row is most of the cost of a face. The edges stay in ESI
// and EBP, and ES points at the page for the whole loop: at the window's
// segment plus the page's whole paragraphs, the rest of the page (below
// 16 bytes, so 4 times it below 64) added to the edges' pixel indices once,
// which leaves a pixel's store offset its index divided by 4 and its plane
// the index mod 4. DX holds the Sequencer's port for the whole loop. Each
// span goes through the same cases with the same Map Mask words and stores
// in the same order as writeSpan's: the whole groups one rep stosb, a head
// or tail one byte move (some emulators, DOSBox-X, count a lone stosb
// dearer than a move). DI starts at the first whole group, the head being
// the byte before it, so a span from plane 0 within one group goes through
// the general case, which gives it the same Map Mask word and store as the
// case of one group. The native build runs the C++ loop, which the unit
// tests check store by store; the DOSBox tests compare what this one draws,
// the program's frames and a sweep of triangles, with it byte for byte.
namespace {
struct RowWalk {
    uint32_t leftStep, rightStep;
    uint16_t rows;
    uint16_t tail;  // the tail's Map Mask word, for the span in hand
} rowWalk;
}  // namespace

static inline void walkRows(uint32_t left, uint32_t right, uint32_t leftStep, uint32_t rightStep, uint16_t rows,
                            uint16_t page, uint8_t) {
    const uint32_t withinParagraph = static_cast<uint32_t>(page & 15) << 18;  // 4 * (page mod 16) pixels
    left += withinParagraph;
    right += withinParagraph;
    const uint16_t paragraphs = page >> 4;
    rowWalk.leftStep = leftStep;
    rowWalk.rightStep = rightStep;
    rowWalk.rows = rows;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%es\n\t"
        "movw %%fs, %%bx\n\t"
        "addw %[paragraphs], %%bx\n\t"
        "movw %%bx, %%es\n\t"
        "movl %%eax, %%ebp\n\t"
        "movw %[port], %%dx\n"
        "1:\n\t"
        "movl %%esi, %%ebx\n\t"
        "shrl $16, %%ebx\n\t"            // the first pixel's index
        "movl %%ebp, %%ecx\n\t"
        "shrl $16, %%ecx\n\t"            // the last pixel's index
        "leaw 3(%%bx), %%di\n\t"
        "shrw $2, %%di\n\t"              // the first whole group's offset
        "andw $3, %%bx\n\t"              // the first pixel's plane
        "movl %%ecx, %%eax\n\t"
        "andl $3, %%eax\n\t"             // the last pixel's plane
        "movw %c[to](,%%eax,2), %%ax\n\t"
        "shrw $2, %%cx\n\t"              // the last pixel's offset
        "subw %%di, %%cx\n\t"            // whole groups before the last one
        "js 7f\n\t"
        "movw %%ax, %[tail]\n\t"
        "testw %%bx, %%bx\n\t"
        "jz 3f\n\t"
        // The head, in the byte before the first whole group.
        "movw %c[from](,%%ebx,2), %%ax\n\t"
        "outw %%ax, %%dx\n\t"
        "movb %[colour], %%al\n\t"
        "movb %%al, %%es:-1(%%di)\n"
        "3:\n\t"
        "cmpw %[whole], %[tail]\n\t"
        "jne 4f\n\t"
        // Ending on plane 3: the last group is whole too, and no tail.
        "incw %%cx\n\t"
        "movw %[whole], %%ax\n\t"
        "outw %%ax, %%dx\n\t"
        "movb %[colour], %%al\n\t"
        "rep stosb\n\t"
        "jmp 5f\n"
        "7:\n\t"
        // Head and tail in one group (a span that starts on plane 0 goes
        // the long way, with the same Map Mask and store): one store under
        // both masks, in the byte before what would be the first whole group.
        "andw %c[from](,%%ebx,2), %%ax\n\t"
        "outw %%ax, %%dx\n\t"
        "movb %[colour], %%al\n\t"
        "movb %%al, %%es:-1(%%di)\n\t"
        "jmp 5f\n"
        "4:\n\t"
        "jcxz 6f\n\t"
        // The middle, then the tail.
        "movw %[whole], %%ax\n\t"
        "outw %%ax, %%dx\n\t"
        "movb %[colour], %%al\n\t"
        "rep stosb\n"
        "6:\n\t"
        "movw %[tail], %%ax\n\t"
        "outw %%ax, %%dx\n\t"
        "movb %[colour], %%al\n\t"
        "movb %%al, %%es:(%%di)\n"
        "5:\n\t"
        "addl %[leftStep], %%esi\n\t"
        "addl %[rightStep], %%ebp\n\t"
        "decw %[rows]\n\t"
        "jnz 1b\n\t"
        "popw %%es\n\t"
        "popl %%ebp"
        : "+S"(left), "+a"(right), [rows] "+m"(rowWalk.rows), [tail] "=m"(rowWalk.tail)
        : [paragraphs] "r"(paragraphs), [colour] "m"(rasterState.colour), [leftStep] "m"(rowWalk.leftStep),
          [rightStep] "m"(rowWalk.rightStep), [from] "i"(fromPlane), [to] "i"(toPlane),
          [port] "i"(port::sequencerIndex), [whole] "i"(mapMaskWord(spanMasks::whole))
        : "ebx", "ecx", "edx", "edi", "memory", "cc");
}
#else
static inline void walkRows(uint32_t left, uint32_t right, uint32_t leftStep, uint32_t rightStep, uint16_t rows,
                            uint16_t page, uint8_t colour) {
    do {
        // The left step never exceeds the right one, so left <= right.
        writeSpan(static_cast<uint16_t>(left >> 16), static_cast<uint16_t>(right >> 16), page, colour);
        left += leftStep;
        right += rightStep;
    } while (--rows);
}
#endif

// The edges are walked as 16.16 pixel indices rather than columns: the
// index of the edge's pixel on its row in the upper 16 bits, the fraction
// below. Since a row is 320 pixels, a step of one row and dx / h columns is
// the 16.16 column step plus 320 * 65536 (or minus it, upward); the sums
// wrap modulo 2^32 but every true value lies between 0 and 64,000 * 65536,
// so the upper half is always y * 320 + floor(column): exactly the index of
// the column the closed form gives.
void fillOnScreenFlatTriangle() {
    RasterState& s = rasterState;
    const int16_t y = s.apexY;
    if (y == s.baseY) return;
    int32_t rowStep;
    uint16_t height;
    if (y < s.baseY) {
        rowStep = 320 * 65536;  // apex above the base: downward
        height = static_cast<uint16_t>(s.baseY - y);
    } else {
        rowStep = -320 * 65536;  // apex below the base: upward
        height = static_cast<uint16_t>(y - s.baseY);
    }
    // 16.16 columns per row, truncated toward zero. An edge running right
    // can therefore end one column short of its base end.
    const int32_t h = height;
    const uint32_t leftStep = static_cast<uint32_t>(static_cast<int32_t>(s.baseLeftX - s.apexX) * 65536 / h + rowStep);
    const uint32_t rightStep = static_cast<uint32_t>(static_cast<int32_t>(s.baseRightX - s.apexX) * 65536 / h + rowStep);
    const uint32_t apex = static_cast<uint32_t>(static_cast<uint16_t>(rowStart(y) + s.apexX)) << 16;
    // Apex row and base row both: height + 1 spans.
    walkRows(apex, apex, leftStep, rightStep, static_cast<uint16_t>(height + 1), s.page, s.colour);
    s.apexY = static_cast<int16_t>(s.baseY + (rowStep > 0 ? 1 : -1));
}

// Anything but on-screen coordinates with the base's left end not right of
// its right end, in a page inside the window, is refused: nothing is stored
// and apexY is left alone.
void fillFlatTriangle() {
    const RasterState& s = rasterState;
    if (pageInWindow(s.page) && onScreenColumn(s.apexX) && onScreenRow(s.apexY) && onScreenRow(s.baseY) && onScreenColumn(s.baseLeftX) &&
        onScreenColumn(s.baseRightX) && s.baseLeftX <= s.baseRightX)
        fillOnScreenFlatTriangle();
}
