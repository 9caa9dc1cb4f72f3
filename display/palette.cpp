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

#if defined(OCTA_DOS)
__attribute__((noinline))
#endif
void drawBackground(uint16_t offset, uint8_t base) {
    constexpr uint16_t bands = 50;
    constexpr uint16_t bandBytes = 4 * bytesPerRow;  // four rows of one band
    outWord(port::sequencerIndex, (0x0F << 8) | sequencer::mapMask);
#if defined(OCTA_DOS)
    // On DOS the same 8,000 word stores, in the same order, as moves
    // written out 32 to a loop instead of a string store per band: some
    // emulators (DOSBox-X) count each step of a repeated string store a
    // quarter dearer than a move, and the loop's own cost stays below that
    // of the 50 string stores and their set-up. DS points at the window for
    // the length of the loop. The page must lie inside the window (0xC180
    // at most, as for the rasteriser): past that the offsets would wrap
    // round to the window's start. Kept out of line: inlined into the frame
    // loop, it made the compiler lay out the rest of the loop at greater
    // length.
    {
        constexpr uint16_t perStep = 32;  // words
        uint16_t di = offset, rounds = bands;
        asm volatile(
            "pushw %%ds\n\t"
            "pushw %%fs\n\t"
            "popw %%ds\n"
            "1:\n\t"
            "movw %[steps], %%cx\n"
            "2:\n\t"
            ".irp k, 0,2,4,6,8,10,12,14,16,18,20,22,24,26,28,30,32,34,36,38,40,42,44,46,48,50,52,54,56,58,60,62\n\t"
            "movw %%ax, \\k(%%di)\n\t"
            ".endr\n\t"
            "addw %[stepBytes], %%di\n\t"
            "loop 2b\n\t"
            "decb %%al\n\t"  // the next band's colour, mod 256, in both bytes
            "movb %%al, %%ah\n\t"
            "decw %[rounds]\n\t"
            "jnz 1b\n\t"
            "popw %%ds"
            : "+D"(di), [rounds] "+r"(rounds)
            : "a"(static_cast<uint16_t>(static_cast<uint8_t>(base + bands) * 0x0101)),
              [steps] "i"(bandBytes / 2 / perStep), [stepBytes] "i"(2 * perStep)
            : "ecx", "memory", "cc");
    }
#else
    for (uint16_t n = bands; n >= 1; --n) {
        uint8_t c = static_cast<uint8_t>(base + n);
        // 160 words with the colour in both bytes: 320 bytes in every plane.
        fillVideoWords(offset, static_cast<uint16_t>(c * 0x0101), bandBytes / 2);
        offset = static_cast<uint16_t>(offset + bandBytes);
    }
#endif
}
