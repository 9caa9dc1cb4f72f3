// A software model of the VGA, its video BIOS, the DOS console and the
// keyboard, behind the hardware boundary in display/vga.h.
//
// The model is split by hardware unit, one source file each: sequencer.cpp,
// crtc.cpp, dac.cpp, status.cpp (Input Status Register 1 and the beam
// clock), memory.cpp (the planes), bios.cpp (INT 10h modes), console.cpp
// (text screen, console print and keyboard), scanout.cpp, ports.cpp (which
// port reaches which unit) and log.cpp. It knows nothing of windows: the
// front ends read its scanout and feed its keyboard.
//
// What it models and what it leaves out is written down in
// platform/native/MODEL.md.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace vga {

// Beam timing of the 320x200 mode: a 25.175 MHz dot clock, 800 dots per
// line and 449 lines per frame, which is 70.086 frames a second. The
// vertical retrace (the sync pulse, which bit 3 of Input Status Register 1
// reports) runs from line 412 to line 414.
constexpr uint32_t dotClockHz = 25175000;
constexpr uint32_t dotsPerLine = 800;
constexpr uint32_t linesPerFrame = 449;
constexpr uint32_t dotsPerFrame = dotsPerLine * linesPerFrame;  // 359,200
constexpr uint32_t retraceStartDot = 412 * dotsPerLine;
constexpr uint32_t retraceEndDot = 414 * dotsPerLine;

struct Sequencer {
    uint8_t index;
    uint8_t registers[5];
    uint32_t planeMask;  // Map Mask widened: byte p is 0xFF when plane p is enabled
};

struct CrtController {
    uint8_t index;
    uint8_t registers[0x19];
    uint16_t displayStart;  // taken over from Start Address High/Low at each retrace
};

struct Dac {
    uint8_t writeIndex;
    uint8_t component;  // 0 red, 1 green, 2 blue: which write comes next
    uint8_t entries[256][3];
};

// The four planes interleaved: byte p of word a is byte a of plane p, so a
// planar store is one masked word write and scanout reads one word per group
// of four pixels.
struct VideoMemory {
    uint32_t words[0x10000];
};

struct TextScreen {
    static constexpr int columns = 80;
    static constexpr int rows = 25;
    uint16_t cells[rows][columns];  // character in the low byte, attribute in the high
    uint8_t cursorRow;
    uint8_t cursorColumn;
    uint8_t startAttribute;  // the attribute under the cursor when the program started
};

enum class ClockSource : uint8_t {
    virtualClock,  // time moves only when the status register is read
    realClock,     // time is the wall clock since reset; waiting sleeps
};

enum LastRead : uint8_t { noRead, readDisplay, readRetrace };

struct Clock {
    ClockSource source;
    uint64_t now;           // dots since reset
    uint32_t dotsPerRead;   // virtual clock: how far each status read moves time
    uint64_t framesShown;   // retraces so far
    uint8_t lastRead;  // LastRead: what the last status read found: none yet, display or retrace
    int64_t realStartNs;
};

// The keyboard as the console sees it: a key is pending or not. Front ends
// press keys; tests can have one become pending after a number of checks.
struct Keyboard {
    bool pending;
    int32_t checksUntilPending;  // < 0: never by itself
    uint32_t checks;
    void (*poll)(void* context);  // called on every check, before answering
    void* pollContext;
};

// One entry of the access log that tests switch on.
struct Access {
    enum Kind : uint8_t { portIn, portOutByte, portOutWord, videoByte, videoWord, biosMode, keyCheck };
    Kind kind;
    uint16_t address;  // port or video offset
    uint16_t value;
    bool operator==(const Access& other) const {
        return kind == other.kind && address == other.address && value == other.value;
    }
};

struct Adapter {
    Sequencer sequencer;
    CrtController crtc;
    Dac dac;
    VideoMemory memory;
    TextScreen text;
    Clock clock;
    Keyboard keyboard;
    uint8_t mode;  // the last BIOS mode set
    bool logging;
    std::vector<Access> log;
    void (*onRetrace)(void* context);  // called once each time the display start is taken over
    void* onRetraceContext;
};

// The one adapter of the machine.
extern Adapter adapter;

inline void logAccess(Access::Kind kind, uint16_t address, uint16_t value) {
    if (adapter.logging) adapter.log.push_back({kind, address, value});
}

// Power on: planes filled with a junk pattern, 80x25 text mode with a DOS
// prompt's attribute (light grey on black) under the cursor at the top left,
// which becomes the start attribute; virtual clock at the top of a frame; no
// key pending; logging off.
void reset(ClockSource source = ClockSource::virtualClock);

// --- units, called by ports.cpp and bios.cpp ---
void sequencerWriteIndex(uint8_t value);
void sequencerWriteData(uint8_t value);
uint8_t sequencerReadData();
void crtcWriteIndex(uint8_t value);
void crtcWriteData(uint8_t value);
uint8_t crtcReadData();
void dacWriteIndex(uint8_t value);
void dacWriteData(uint8_t value);
uint8_t readInputStatus1();
void videoStoreByte(uint16_t offset, uint8_t value);

// --- clock ---
// Moves time to `dot` (never backwards), taking over the start address at
// each retrace passed.
void advanceTo(uint64_t dot);
// Position within the current frame, 0 to dotsPerFrame - 1.
uint32_t beamPosition();
bool inRetrace();

// --- reading the picture ---
// Colour indices of the 320x200 picture the display shows now, row by row.
void scanoutIndices(uint8_t out[64000]);
// The same picture through the DAC, as 0xFFRRGGBB words.
void scanoutRgb(uint32_t out[64000]);
// The DAC as 8-bit colours, 0xFFRRGGBB; a 6-bit value c becomes (c * 255 + 31) / 63.
void paletteRgb(uint32_t out[256]);
constexpr uint8_t dacTo8Bit(uint8_t c) { return static_cast<uint8_t>((c * 255 + 31) / 63); }

// Byte `offset` of plane `plane`.
inline uint8_t planeByte(int plane, uint16_t offset) {
    return static_cast<uint8_t>(adapter.memory.words[offset] >> (8 * plane));
}

// The rows of the text screen up to the cursor's, as text with trailing
// blanks removed, one line each.
std::string textScreenLines();

}  // namespace vga
