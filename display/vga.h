// The hardware boundary: every access the system makes to the VGA, its video
// BIOS and the DOS console goes through these free functions.
//
// They are declared here once, for every build. On DOS their definitions
// follow at the end of this file: inline port instructions, software
// interrupts and stores through FS into the A000 window
// (platform/dos/hardware.h), which the compiler checks against these
// declarations. Natively they are implemented by the adapter model in
// platform/native, one source file per hardware unit. The build picks one;
// nothing here dispatches at run time. Two loops go past these functions on
// DOS only: the rasteriser's row loop (raster/span.cpp) and the
// background's fill (display/palette.cpp) are written out in 386 code that
// makes the same port writes and stores into the window itself.
#pragma once

#include <stdint.h>

// I/O ports of a VGA with colour addressing.
namespace port {
constexpr uint16_t sequencerIndex = 0x3C4;  // data at 0x3C5
constexpr uint16_t sequencerData = 0x3C5;
constexpr uint16_t dacWriteIndex = 0x3C8;   // DAC Address Write Mode Register
constexpr uint16_t dacData = 0x3C9;         // three writes: red, green, blue (0-63)
constexpr uint16_t crtcIndex = 0x3D4;       // data at 0x3D5
constexpr uint16_t crtcData = 0x3D5;
constexpr uint16_t inputStatus1 = 0x3DA;
}  // namespace port

// Sequencer registers (index at 0x3C4).
namespace sequencer {
constexpr uint8_t mapMask = 0x02;     // bit p enables CPU writes to plane p
constexpr uint8_t memoryMode = 0x04;  // bit 2: odd/even off, bit 3: chain 4
constexpr uint8_t memoryModeOddEvenOff = 0x04;
constexpr uint8_t memoryModeChain4 = 0x08;
}  // namespace sequencer

// CRT Controller registers (index at 0x3D4).
namespace crtc {
constexpr uint8_t startAddressHigh = 0x0C;
constexpr uint8_t startAddressLow = 0x0D;
constexpr uint8_t offset = 0x13;             // the address counter moves on by twice this per row
constexpr uint8_t underlineLocation = 0x14;  // bit 6: double-word addressing
constexpr uint8_t underlineDoubleWord = 0x40;
constexpr uint8_t modeControl = 0x17;        // bit 6: byte (1) or word (0) addressing
constexpr uint8_t modeControlByteMode = 0x40;
}  // namespace crtc

// Input Status Register 1, bit 3: a vertical retrace is in progress; bit 0:
// no pixel is being displayed, in the blanking at the end of each displayed
// line and in the whole vertical blanking after the last displayed line.
constexpr uint8_t statusVerticalRetrace = 0x08;
constexpr uint8_t statusDisplayInactive = 0x01;

// Video BIOS modes (INT 10h, function 00h).
namespace videoMode {
constexpr uint8_t text80x25 = 0x03;
constexpr uint8_t graphics320x200 = 0x13;
}  // namespace videoMode

uint8_t inByte(uint16_t port);
void outByte(uint16_t port, uint8_t value);
// One 16-bit write: the low byte goes to `port`, the high byte to `port` + 1.
void outWord(uint16_t port, uint16_t value);

// INT 10h function 00h.
void biosSetMode(uint8_t mode);

// INT 10h AX=1A00h: the video BIOS's code for the active display (BL), or 0
// when the BIOS does not know the call (it leaves AL other than 1Ah), as
// those of the adapters before the VGA do.
uint8_t displayCombination();

// Stores into the video window A000:0000-FFFF. Which planes a store reaches
// is up to the Sequencer. The fills store `count` consecutive bytes or words
// from `offset` upward. A byte fill must not run past the end of the window
// (the DOS build does not check); a word fill stops there.
void storeVideoByte(uint16_t offset, uint8_t value);
void storeVideoWord(uint16_t offset, uint16_t value);
void fillVideoBytes(uint16_t offset, uint8_t value, uint16_t count);
void fillVideoWords(uint16_t offset, uint16_t value, uint16_t count);

// Whether a keystroke is waiting at the keyboard, whatever standard input
// is redirected from. The key is not read. On DOS a Ctrl-C or Ctrl-Break
// found here ends the program at once (text mode, status 130).
bool keyPending();

// Writes `text` into the text screen at the cursor with the attribute that
// was under the cursor at start-up; a line feed moves down one row without
// going back to column 0. Returns the number of characters written.
int16_t consolePrint(const char* text);

#if defined(OCTA_DOS)
#define OCTA_HARDWARE_BOUNDARY_DECLARED
#include "platform/dos/hardware.h"
#endif
