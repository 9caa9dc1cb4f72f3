// A software model of the VGA, its video BIOS, the DOS console and the
// keyboard, behind the hardware boundary in display/vga.h.
//
// The model is split by unit, one source file each: adapter.cpp (the
// adapter and its power-on), sequencer.cpp, crtc.cpp, dac.cpp, memory.cpp
// (the planes), scanout.cpp, status.cpp (Input Status Register 1),
// beam_clock.cpp (where the beam is, and the start address taken over),
// wall_clock.cpp (real time and sleeping), cost_clock.cpp (time from what
// each access costs), frame_check.cpp, bios.cpp (INT 10h modes),
// console.cpp (text screen, console print and keyboard), ports.cpp (which
// port reaches which unit) and log.cpp (reading the access log). It knows
// nothing of windows: the front ends read its scanout and feed its
// keyboard.
//
// What it models and what it leaves out is written down in
// platform/native/MODEL.md.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace vga {

// Beam timing of the 320x200 mode: a 25.175 MHz dot clock, 800 dots per
// line and 449 lines per frame, which is 70.086 frames a second. Lines 0 to
// 399 are displayed (each of the 200 rows twice); the vertical blanking
// (which bit 0 of Input Status Register 1 reports) runs from line 400 to
// the end of the frame, and within it the vertical retrace (the sync pulse,
// bit 3) from line 412 to line 414.
constexpr uint32_t dotClockHz = 25175000;
constexpr uint32_t dotsPerLine = 800;
constexpr uint32_t linesPerFrame = 449;
constexpr uint32_t dotsPerFrame = dotsPerLine * linesPerFrame;  // 359,200
constexpr uint32_t displayEndDot = 400 * dotsPerLine;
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
    uint16_t displayStart;  // taken over from Start Address High/Low once a frame (Clock::latchPoint)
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
    costClock,     // time moves by what each access costs a CPU of a chosen speed (CpuCost)
};

// Where in the frame the display takes over the start address written to
// the CRT Controller. Adapters differ; the program must be right on each.
enum class LatchPoint : uint8_t {
    retraceStart,  // when the vertical retrace starts (line 412)
    displayEnd,    // after the last displayed line (line 400)
    frameStart,    // at the first displayed line of the next frame (line 0)
};

// The cost clock's CPU: it runs `instructionsPerMs` instructions a
// millisecond (what DOSBox calls cycles), and each access to the hardware
// costs the instructions it takes with its share of the code around it.
// spend() is the step the costs are charged in.
struct CpuCost {
    uint32_t instructionsPerMs;
    uint16_t portAccess;  // one in or out
    uint16_t store;       // one byte or word into the video window
    uint16_t keyCheck;    // the DOS call that asks for a key
    uint32_t modeSet;     // one video BIOS mode set
};

// Where the wall clock gets real time from: a monotonic count of
// nanoseconds, and a sleep until one of them that returns true once that
// time has come, or false when it could not sleep (it is not called again
// for that wait). Tests put in a clock of their own.
struct WallClock {
    int64_t (*now)();
    bool (*sleepUntil)(int64_t ns);
};

// CLOCK_MONOTONIC and clock_nanosleep, which is resumed when a signal
// interrupts it and given up on any other error.
WallClock monotonicClock();

// Clock::lastRead before the first status read.
constexpr uint8_t noRead = 0xFF;

struct Clock {
    ClockSource source;
    LatchPoint latchPoint;
    uint64_t now;           // dots since reset
    uint32_t dotsPerRead;   // virtual clock: how far each status read moves time
    uint64_t framesShown;   // retraces so far
    uint8_t lastRead;       // the value the last status read returned, or noRead
    WallClock wall;         // wall clock
    int64_t realStartNs;    // wall clock: wall.now() at reset
    CpuCost cost;            // cost clock
    uint64_t instructions;   // cost clock: instructions spent since reset
};

// A check of the page flipping that tests switch on. A store is flagged
// when it reaches the bytes of the page on screen, or, in the vertical
// blanking, of the page the next displayed line will show, given the start
// address registers and the latch point. Stores made while the program has
// not yet written the start address (its set-up) are not looked at.
struct FrameCheck {
    struct Frame {
        uint16_t start;   // the display start of the frame
        uint32_t checks;  // key checks made before it began
    };
    bool on;
    bool flipping;             // the start address has been written since the check was switched on
    uint64_t flaggedStores;
    uint64_t firstFlaggedDot;  // when the first flagged store happened
    uint16_t firstFlaggedOffset;
    std::vector<Frame> frames;  // every frame begun while the check is on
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

// The registers a port access can reach, as the log records them and the
// trace and the figures name them (platform/native/log.h). A 16-bit write
// to an index port counts as a write of the register it selects; a byte
// write to an index port counts as an index write.
enum class Register : uint8_t {
    sequencerIndex,
    mapMask,
    memoryMode,
    otherSequencer,
    crtcIndex,
    startAddressHigh,
    startAddressLow,
    underlineLocation,
    modeControl,
    otherCrtc,
    dacWriteIndex,
    dacData,
    otherPort,
};
constexpr int registerCount = static_cast<int>(Register::otherPort) + 1;

// One entry of the access log: every access the program makes to the
// hardware, in order, plus the retraces the display went through. The tests
// read it, and platform/native/log.h turns it into a text trace. Off unless
// `logging` is set; then each entry is one branch and nothing else.
struct Access {
    enum Kind : uint8_t {
        portIn,       // address: port, value: the byte read
        portOutByte,  // address: port, value: the byte written
        portOutWord,  // address: port, value: low byte to the port, high byte to port + 1
        videoByte,    // address: window offset, value: the byte; planes: those it reached
        videoWord,    // address: window offset, value: the two bytes, low first; planes: those it reached
        biosMode,     // INT 10h function 00h; value: the mode
        keyCheck,     // the test for a key waiting; value: 1 when it answered that one is
        retrace,      // the display took over the start address at a retrace; address: that start
        face,         // the program began filling a triangle; address: page, value: colour
        squareRoot,   // the program took an integer square root; address:value is its argument
    };
    Kind kind;
    uint16_t address;
    uint16_t value;
    // What the access did rather than what the program asked, decoded by
    // the units when it was made, so comparing two accesses leaves it out.
    // For video stores, the planes the bytes went to (bit p: plane p), from
    // the Sequencer at the time.
    uint8_t planes = 0;
    // For port reads and writes, the register reached: at a data port the
    // one the index written last selects, for a 16-bit write to an index
    // port the one its low byte selects; otherPort where nothing answers.
    Register reached = Register::otherPort;
    // For a write of DAC data, the entry and the component (0 red, 1 green,
    // 2 blue) it went to.
    uint8_t dacEntry = 0;
    uint8_t dacComponent = 0;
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
    FrameCheck frameCheck;
    Keyboard keyboard;
    uint8_t mode;  // the last BIOS mode set
    uint8_t displayCode;  // what the video BIOS answers INT 10h AX=1A00h with: 08h, a VGA with a colour display
    bool logging;
    std::vector<Access> log;
    // Called once for each advance of the beam in which the display start is
    // taken over (a mode set that spends several frames gives one call).
    void (*onRetrace)(void* context);
    void* onRetraceContext;
    void (*onLog)(void* context);  // while logging, called after each entry is added
    void* onLogContext;
};

// The one adapter of the machine.
extern Adapter adapter;

inline void logAccess(const Access& entry) {
    if (!adapter.logging) return;
    adapter.log.push_back(entry);
    if (adapter.onLog) adapter.onLog(adapter.onLogContext);
}
inline void logAccess(Access::Kind kind, uint16_t address, uint16_t value, uint8_t planes = 0) {
    logAccess({kind, address, value, planes});
}

// Power on: planes filled with a junk pattern, 80x25 text mode with a DOS
// prompt's attribute (light grey on black) under the cursor at the top left,
// which becomes the start attribute; the clock at the top of a frame, the
// start address taken over at the retrace start; no key pending; logging
// and the frame check off. The cost clock starts as a 386 at 3,000
// instructions a millisecond (see defaultCpuCost); the wall clock, which
// the real clock follows, starts at `wall`'s time now.
void reset(ClockSource source = ClockSource::virtualClock, WallClock wall = monotonicClock());

// Costs close to what OCTA.COM's own code spends around each access on a
// 386, so that a pass costs about what it does in DOSBox.
CpuCost defaultCpuCost();

// --- units, called by ports.cpp, bios.cpp and adapter.cpp ---
void sequencerWriteIndex(uint8_t value);
void sequencerWriteData(uint8_t value);
uint8_t sequencerReadData();
// The register the data port reaches with `index` selected.
Register sequencerRegister(uint8_t index);
void crtcWriteIndex(uint8_t value);
void crtcWriteData(uint8_t value);
uint8_t crtcReadData();
Register crtcRegister(uint8_t index);
void dacWriteIndex(uint8_t value);
void dacWriteData(uint8_t value);
uint8_t readInputStatus1();
void videoStoreByte(uint16_t offset, uint8_t value);
// What the BIOS's mode set does to the adapter, without its cost or log entry.
void setMode(uint8_t mode);

// --- beam clock ---
// Moves time to `dot` (never backwards), taking over the start address at
// each latch point passed.
void advanceTo(uint64_t dot);
// Position within the current frame, 0 to dotsPerFrame - 1.
uint32_t beamPosition();
bool inRetrace();
// Where in the frame the latch point lies.
uint32_t latchDot();
// The start address as the CRT Controller's registers hold it now.
uint16_t startAddressRegisters();

// --- wall clock ---
// Conversions between wall-clock nanoseconds and dots, rounding down.
uint64_t dotsFromNs(int64_t ns);
int64_t nsFromDots(uint64_t dots);

// --- cost clock ---
// Moves time on by `instructions` of its CPU; nothing otherwise.
void spend(uint32_t instructions);

// --- frame check ---
// Called for every store into the video window (`bytes` from `offset`):
// charges the cost clock and runs the frame check.
void watchStore(uint16_t offset, uint16_t bytes);
// Called by the beam clock when `count` frames begin (more than one when
// it moves on by whole frames at once).
void framesBegun(uint64_t count);
// Whether stores must be seen one at a time (cost clock or frame check on).
inline bool storesWatched() { return adapter.clock.source == ClockSource::costClock || adapter.frameCheck.on; }

// --- reading the picture ---
// Colour indices of the 320x200 picture the display shows now, row by row.
void scanoutIndices(uint8_t out[64000]);
// Those of the picture it would show from the start address `start`.
void scanoutIndices(uint8_t out[64000], uint16_t start);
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
