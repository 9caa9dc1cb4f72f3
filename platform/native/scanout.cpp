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

namespace vga {

static int addressShift() {
    const uint8_t* r = adapter.crtc.registers;
    if (r[crtc::underlineLocation] & crtc::underlineDoubleWord) return 2;
    return (r[crtc::modeControl] & crtc::modeControlByteMode) ? 0 : 1;
}

template <typename Pixel, typename Convert>
static void scanout(Pixel* out, Convert convert) {
    int shift = addressShift();
    uint32_t rowStep = adapter.crtc.registers[0x13] * 2u;
    uint32_t rowStart = adapter.crtc.displayStart;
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

void scanoutIndices(uint8_t out[64000]) {
    scanout(out, [](uint32_t index) { return static_cast<uint8_t>(index); });
}

void scanoutRgb(uint32_t out[64000]) {
    uint32_t palette[256];
    paletteRgb(palette);
    scanout(out, [&](uint32_t index) { return palette[index]; });
}

}  // namespace vga
