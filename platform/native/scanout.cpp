// Scanout: the picture the display shows, from the start address the CRT
// Controller took over at the last retrace.
//
// The memory address counter runs over the groups of four pixels of a row
// and moves on by Offset * 2 per row. Double-word addressing (Underline
// Location bit 6) sends it to memory shifted left by two, word addressing
// (Mode Control bit 6 clear) by one and byte addressing unshifted. Each
// address yields one pixel from each plane, plane 0 leftmost.
#include "display/vga.h"
#include "platform/native/adapter.h"

#include <string.h>

namespace vga {

static int addressShift() {
    const uint8_t* r = adapter.crtc.registers;
    if (r[crtc::underlineLocation] & crtc::underlineDoubleWord) return 2;
    return (r[crtc::modeControl] & crtc::modeControlByteMode) ? 0 : 1;
}

template <typename Pixel, typename Convert>
static void scanout(Pixel* out, uint16_t start, Convert convert) {
    int shift = addressShift();
    uint32_t rowStep = adapter.crtc.registers[crtc::offset] * 2u;
    uint32_t rowStart = start;
    for (int y = 0; y < 200; ++y, rowStart += rowStep) {
        for (uint32_t group = 0; group < 80; ++group) {
            uint32_t word = adapter.memory.words[((rowStart + group) << shift) & 0xFFFF];
            out[0] = convert(word & 0xFF);
            out[1] = convert(word >> 8 & 0xFF);
            out[2] = convert(word >> 16 & 0xFF);
            out[3] = convert(word >> 24);
            out += 4;
        }
    }
}

void scanoutIndices(uint8_t out[64000]) { scanoutIndices(out, adapter.crtc.displayStart); }

void scanoutIndices(uint8_t out[64000], uint16_t start) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Byte addressing (the planar mode's): a row is 80 consecutive words,
    // whose bytes in memory are the planes in order, so it is copied whole
    // in at most two pieces (where it runs past the end of the memory). The
    // window scans out every frame this way.
    if (addressShift() == 0) {
        uint32_t rowStep = adapter.crtc.registers[crtc::offset] * 2u;
        uint32_t rowStart = start;
        for (int y = 0; y < 200; ++y, rowStart += rowStep, out += 320) {
            uint32_t first = rowStart & 0xFFFF;
            uint32_t before = first + 80 <= 0x10000 ? 80 : 0x10000 - first;  // groups before the end
            memcpy(out, &adapter.memory.words[first], 4 * before);
            memcpy(out + 4 * before, &adapter.memory.words[0], 4 * (80 - before));
        }
        return;
    }
#endif
    scanout(out, start, [](uint32_t index) { return static_cast<uint8_t>(index); });
}

void scanoutRgb(uint32_t out[64000]) {
    uint32_t palette[256];
    paletteRgb(palette);
    scanout(out, adapter.crtc.displayStart, [&](uint32_t index) { return palette[index]; });
}

}  // namespace vga
