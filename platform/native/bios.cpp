// The video BIOS: its set-mode call (INT 10h, function 00h) and the display
// combination it answers (INT 10h AX=1A00h).
//
// Mode 13h leaves the registers the planar set-up reads and changes:
//   Sequencer Memory Mode 0x0E (chain 4, odd/even off, extended memory),
//   Map Mask 0x0F, CRTC Underline Location 0x40 (double-word addressing),
//   Mode Control 0xA3 (word addressing), Offset 0x28, start address 0,
// loads the BIOS's 256-colour palette and clears the 64 KiB window through
// chain 4, which reaches only every fourth byte of each plane.
// Mode 03h gives 80x25 text: the screen cleared to grey-on-black blanks,
// the cursor top left and the 16 text colours in the DAC.
#include <string.h>

#include "display/vga.h"
#include "platform/native/adapter.h"

namespace vga {

static void setDac(int index, uint8_t r, uint8_t g, uint8_t b) {
    adapter.dac.entries[index][0] = r;
    adapter.dac.entries[index][1] = g;
    adapter.dac.entries[index][2] = b;
}

// The 16 colours of the text modes, also the first 16 entries of the
// 256-colour palette.
static void loadTextColours() {
    for (int i = 0; i < 16; ++i) {
        const int low = 42, high = (i & 8) ? 21 : 0;
        uint8_t b = static_cast<uint8_t>(((i & 1) ? low : 0) + high);
        uint8_t g = static_cast<uint8_t>(((i & 2) ? low : 0) + high);
        uint8_t r = static_cast<uint8_t>(((i & 4) ? low : 0) + high);
        if (i == 6) g = 21;  // brown, not dark yellow
        setDac(i, r, g, b);
    }
}

// The default 256-colour palette: the text colours, a grey ramp, then 24
// hues at three saturations and three intensities, and 8 blacks. The values
// follow the usual shape of that palette; nothing in the program relies on
// them, since it loads its own ramps straight after the mode set.
static void loadBiosPalette() {
    memset(adapter.dac.entries, 0, sizeof adapter.dac.entries);
    loadTextColours();
    static const uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) setDac(16 + i, greys[i], greys[i], greys[i]);
    int index = 32;
    for (int intensity = 0; intensity < 3; ++intensity) {
        static const uint8_t top[3] = {63, 28, 16};
        for (int saturation = 0; saturation < 3; ++saturation) {
            uint8_t hi = top[intensity];
            uint8_t lo = static_cast<uint8_t>(hi * saturation * 2 / 7 + (saturation ? hi / 8 : 0));
            // Around the colour wheel in 24 steps: blue, magenta, red,
            // yellow, green, cyan and back, each leg in four steps.
            for (int step = 0; step < 24; ++step) {
                int leg = step / 4, k = step % 4;
                uint8_t rise = static_cast<uint8_t>(lo + (hi - lo) * k / 4);
                uint8_t fall = static_cast<uint8_t>(hi - (hi - lo) * k / 4);
                uint8_t r = lo, g = lo, b = lo;
                switch (leg) {
                    case 0: b = hi; r = rise; break;
                    case 1: r = hi; b = fall; break;
                    case 2: r = hi; g = rise; break;
                    case 3: g = hi; r = fall; break;
                    case 4: g = hi; b = rise; break;
                    default: b = hi; g = fall; break;
                }
                if (index < 248) setDac(index++, r, g, b);
            }
        }
    }
}

static void clearTextScreen() {
    for (auto& row : adapter.text.cells)
        for (auto& cell : row) cell = 0x0720;  // blank, light grey on black
    adapter.text.cursorRow = 0;
    adapter.text.cursorColumn = 0;
}

static void setRegisters(uint8_t memoryMode, uint8_t mapMask, uint8_t underline, uint8_t modeControl,
                         uint8_t offset) {
    memset(adapter.sequencer.registers, 0, sizeof adapter.sequencer.registers);
    memset(adapter.crtc.registers, 0, sizeof adapter.crtc.registers);
    adapter.sequencer.registers[sequencer::memoryMode] = memoryMode;
    sequencerWriteIndex(sequencer::mapMask);
    sequencerWriteData(mapMask);
    adapter.crtc.registers[crtc::underlineLocation] = underline;
    adapter.crtc.registers[crtc::modeControl] = modeControl;
    adapter.crtc.registers[crtc::offset] = offset;
    adapter.crtc.displayStart = 0;
    adapter.sequencer.index = 0;
    adapter.crtc.index = 0;
    adapter.dac.writeIndex = 0;
    adapter.dac.component = 0;
}

void setMode(uint8_t mode) {
    adapter.mode = mode;
    if (mode == videoMode::graphics320x200) {
        setRegisters(0x0E, 0x0F, 0x40, 0xA3, 0x28);
        loadBiosPalette();
        for (uint32_t a = 0; a < 0x10000; ++a) videoStoreByte(static_cast<uint16_t>(a), 0);
    } else {
        setRegisters(0x02, 0x03, 0x1F, 0xA3, 0x28);
        memset(adapter.dac.entries, 0, sizeof adapter.dac.entries);
        loadTextColours();
        clearTextScreen();
    }
}

}  // namespace vga

uint8_t displayCombination() { return vga::adapter.displayCode; }

void biosSetMode(uint8_t mode) {
    vga::spend(vga::adapter.clock.cost.modeSet);
    vga::logAccess(vga::Access::biosMode, 0, mode);
    vga::setMode(mode);
}
