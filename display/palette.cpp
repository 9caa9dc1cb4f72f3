#include "display/palette.h"

#include "display/mode.h"
#include "display/vga.h"

void setPaletteEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    outByte(port::dacWriteIndex, index);
    outByte(port::dacData, r);
    outByte(port::dacData, g);
    outByte(port::dacData, b);
}

void setupPalette() {
    // Each entry gets its own index write; nothing relies on the DAC's
    // automatic advance from one entry to the next.
    for (uint8_t i = 0; i < shadesPerBank; ++i) {
        setPaletteEntry(i, 0, 0, i);
        setPaletteEntry(static_cast<uint8_t>(64 + i), 0, i, 0);
        setPaletteEntry(static_cast<uint8_t>(128 + i), i, 0, 0);
        setPaletteEntry(static_cast<uint8_t>(192 + i), i, i, 0);
    }
}

void drawBackground(uint16_t offset, uint8_t base) {
    constexpr uint16_t bands = 50;
    constexpr uint16_t bandBytes = 4 * bytesPerRow;  // four rows of one band
    outWord(port::sequencerIndex, (0x0F << 8) | sequencer::mapMask);
    for (uint16_t n = bands; n >= 1; --n) {
        uint8_t c = static_cast<uint8_t>(base + n);
        // 160 words with the colour in both bytes: 320 bytes in every plane.
        fillVideoWords(offset, static_cast<uint16_t>(c * 0x0101), bandBytes / 2);
        offset = static_cast<uint16_t>(offset + bandBytes);
    }
}
