#include "display/mode.h"

#include "display/vga.h"

uint16_t backPage = 0x0000;

// Read-modify-write of an indexed register: index to the index port, read
// the data port, write the changed value back.
static void changeRegister(uint16_t indexPort, uint8_t index, uint8_t set, uint8_t clear) {
    outByte(indexPort, index);
    uint8_t value = inByte(indexPort + 1);
    value = static_cast<uint8_t>((value | set) & ~clear);
    outByte(indexPort + 1, value);
}

bool vgaPresent() {
    uint8_t code = displayCombination();
    return code == 0x07 || code == 0x08;  // VGA, monochrome or colour display
}

void enterPlanarMode() {
    biosSetMode(videoMode::graphics320x200);  // leaves the Map Mask at 0x0F
    changeRegister(port::sequencerIndex, sequencer::memoryMode, sequencer::memoryModeOddEvenOff,
                   sequencer::memoryModeChain4);
    changeRegister(port::crtcIndex, crtc::underlineLocation, 0, crtc::underlineDoubleWord);
    changeRegister(port::crtcIndex, crtc::modeControl, crtc::modeControlByteMode, 0);
    // 32,768 words with all four planes enabled clear the whole 256 KiB.
    fillVideoWords(0x0000, 0x0000, 0x8000);
}

void enterTextMode() { biosSetMode(videoMode::text80x25); }

void showPage(uint16_t offset) {
    // Index in the low byte, value in the high byte. Start Address Low stays
    // 0, so a page starts on a 256-byte boundary.
    outWord(port::crtcIndex, static_cast<uint16_t>((offset & 0xFF00) | crtc::startAddressHigh));
    outWord(port::crtcIndex, crtc::startAddressLow);
}

void waitPageShown() {
    // Where did the start address write land? While the vertical blanking
    // lasts, bit 0 stays set until the next frame's first line, and bit 3
    // comes on for the retrace. Outside it, bit 0 is only set for the short
    // blanking at the end of each displayed line, which ends within a few
    // microseconds. So: wait while bit 0 is set without bit 3; if that ends
    // in the retrace, the write came too late for this frame.
    uint8_t status;
    do {
        status = inByte(port::inputStatus1);
    } while ((status & (statusDisplayInactive | statusVerticalRetrace)) == statusDisplayInactive);
    if (status & statusVerticalRetrace) waitVerticalRetrace();
    waitVerticalRetrace();
}

void waitVerticalRetrace() {
    while (!(inByte(port::inputStatus1) & statusVerticalRetrace)) {
    }
    while (inByte(port::inputStatus1) & statusVerticalRetrace) {
    }
}
