// The hardware boundary on DOS: the definitions of the functions that
// display/vga.h declares, as port instructions, BIOS and DOS software
// interrupts and stores into the video window, all inline. What each does
// is said at its declaration; here only how.
//
// The program is a .COM in real mode. CS = DS = ES = SS all hold the program
// segment and stay that way: the compiler copies records with rep movs/stos
// through ES. The start-up code (start.S) points FS at the A000 window once;
// the video stores go through FS.
//
// The compiler runs with -m16, which emits 32-bit code under 16-bit defaults
// (.code16gcc): every memory operand uses a 32-bit address register, so an
// offset is handed to the assembly zero-extended to 32 bits and never holds
// anything above 0xFFFF.
//
// Only display/vga.h includes this file, after its declarations.
#pragma once

#ifndef OCTA_HARDWARE_BOUNDARY_DECLARED
#error "the hardware boundary is display/vga.h: include that"
#endif

#include <stdint.h>

// The attribute that was under the cursor when the program started, read by
// the start-up code before anything changed the screen.
extern "C" uint8_t dosStartAttribute;

namespace dos {

// Segments of the video BIOS's data and of the text screen: B000 in the
// monochrome text mode 07h, B800 in the colour ones.
constexpr uint16_t biosDataSegment = 0x0040;
constexpr uint8_t monochromeTextMode = 0x07;
constexpr uint16_t textSegment(uint8_t mode) { return mode == monochromeTextMode ? 0xB000 : 0xB800; }

constexpr uint8_t attributeBlink = 0x80;

// A software interrupt into the BIOS with AX, BX, CX and DX loaded. Some
// video BIOSes change BP, SI, DI or the upper halves of the 32-bit
// registers, none of which the compiler expects, so all general registers
// are saved around the call; AX, BX, CX and DX come back as the BIOS left
// them.
struct Registers {
    uint16_t ax, bx, cx, dx;
};

inline Registers videoBios(Registers r) {
    asm volatile(
        "pushl %%ebp\n\t"
        "pushl %%esi\n\t"
        "pushl %%edi\n\t"
        "int $0x10\n\t"
        "popl %%edi\n\t"
        "popl %%esi\n\t"
        "popl %%ebp"
        : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
        :
        : "memory", "cc");
    return r;
}

// A word from segment:offset, loaded through GS (which nothing else uses).
inline uint16_t farWord(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("movw %w1, %%gs\n\tmovw %%gs:(%2), %w0"
                 : "=r"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset)));
    return value;
}

}  // namespace dos

inline uint8_t inByte(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "d"(port));
    return value;
}

inline void outByte(uint16_t port, uint8_t value) { asm volatile("outb %b0, %w1" : : "a"(value), "d"(port)); }

__attribute__((always_inline)) inline void outWord(uint16_t port, uint16_t value) { asm volatile("outw %w0, %w1" : : "a"(value), "d"(port)); }

inline void biosSetMode(uint8_t mode) { dos::videoBios({mode, 0, 0, 0}); }

inline uint8_t displayCombination() {
    dos::Registers r = dos::videoBios({0x1A00, 0, 0, 0});
    return static_cast<uint8_t>(r.ax) == 0x1A ? static_cast<uint8_t>(r.bx) : 0;
}

// Stores into the video window A000:0000-FFFF through FS.
__attribute__((always_inline)) inline void storeVideoByte(uint16_t offset, uint8_t value) {
    asm volatile("movb %b1, %%fs:(%w0)" : : "b,S,D"(offset), "q,q,q"(value));
}

inline void storeVideoWord(uint16_t offset, uint16_t value) {
    asm volatile("movw %w1, %%fs:(%0)" : : "r"(static_cast<uint32_t>(offset)), "r"(value));
}

// The fills store through ES:DI, so ES is pointed at the window for the
// length of the string instruction and put back before the compiler sees it
// again. The byte fill is the span writer's, whose spans never reach the
// end of the window; the word fill's count is clipped so that it stops
// there instead of wrapping round to offset 0.
__attribute__((always_inline)) inline void fillVideoBytes(uint16_t offset, uint8_t value, uint16_t count) {
    asm volatile(
        "pushw %%es\n\t"
        "pushw %%fs\n\t"
        "popw %%es\n\t"
        "rep stosb\n\t"
        "popw %%es"
        : "+D"(offset), "+c"(count)
        : "a"(value));
}

inline void fillVideoWords(uint16_t offset, uint16_t value, uint16_t count) {
    uint32_t room = (0x10000u - offset) / 2;
    uint32_t n = count < room ? count : room;
    uint32_t di = offset;
    asm volatile(
        "pushw %%es\n\t"
        "pushw %%fs\n\t"
        "popw %%es\n\t"
        "rep stosw\n\t"
        "popw %%es"
        : "+D"(di), "+c"(n)
        : "a"(value));
}

namespace dos {

// The BIOS keyboard's functions: enhanced (10h, 11h) when the BIOS data
// area says a 101/102-key keyboard is there (byte 96h, bit 4), the original
// ones (00h, 01h) otherwise.
inline uint16_t keyboardFunctions() { return (farWord(biosDataSegment, 0x96) & 0x10) ? 0x1000 : 0x0000; }

// INT 16h function 01h/11h: whether a keystroke waits in the BIOS buffer,
// and which (scan code high, character low). It stays there. Kept out of
// line: inlined into the frame loop, it changes how the compiler gives out
// the loop's registers there, and OCTA.COM grows by about 90 bytes.
__attribute__((noinline)) inline bool biosKeyWaiting(uint16_t& key) {
    uint16_t ax = static_cast<uint16_t>(keyboardFunctions() + 0x0100);
    uint8_t none;
    asm volatile("int $0x16\n\tsetz %1" : "+a"(ax), "=qm"(none) : : "memory", "cc");
    key = ax;
    return !none;
}

}  // namespace dos

// Set by the program's INT 1Bh handler (start.S) when the BIOS reports
// Ctrl-Break.
extern "C" volatile uint8_t dosBreakRequested;

// The rest of a key test that found a keystroke waiting or a Ctrl-Break
// noted (start.S): every break keystroke is taken out of the BIOS buffer,
// wherever it lies, the others staying in their order; then a break (the
// keystroke at the head Ctrl-C or the empty keystroke of Ctrl-Break, or a
// Ctrl-Break noted) ends the program: INT 1Bh put back, 80x25 text mode,
// status 130. Otherwise it returns.
extern "C" void dosTakeBreakKeys();

// A keystroke waiting at the keyboard; the key is left where it is.
//
// The BIOS keyboard buffer is asked, whatever standard input is redirected
// from, and no DOS function is called: DOS looks for Ctrl-C in its console
// functions or not depending on which DOS it is (and on BREAK), and so
// would end the program one way here and another there. Instead the key
// test itself handles a break the same everywhere: a Ctrl-C or Ctrl-Break
// keystroke at the head of the buffer, or a Ctrl-Break that the BIOS
// reported through INT 1Bh, ends the program with status 130; a key
// ends it as the demo ends. Either way no break keystroke is left in the
// buffer for the shell, not even one typed behind the key that ended it.
// The flag is read after the buffer is asked and once more, with
// interrupts off, as the buffer is cleared of break keystrokes: a
// Ctrl-Break that comes in between still counts.
inline bool keyPending() {
    uint16_t key;
    if (!dos::biosKeyWaiting(key) && !dosBreakRequested) return false;
    dosTakeBreakKeys();
    return true;
}

// Writes `text` into the text screen at the BIOS cursor of the active page,
// with the start-up attribute less its blink bit, and leaves the BIOS cursor
// where the text ended: the video BIOS's write-string function does it all
// (INT 10h function 13h with AL = 1, ES:BP the text, CX its length, DH and
// DL the cursor, BH the page, BL the attribute). Like its teletype output,
// it treats a line feed as one row down in the same column and a carriage
// return as column 0; a row that fills up continues on the next one, and
// moving below the bottom row scrolls the screen up. Returns the number of
// characters written.
inline int16_t consolePrint(const char* text) {
    uint16_t length = 0;
    while (text[length]) ++length;
    const uint16_t page = dos::videoBios({0x0F00, 0, 0, 0}).bx & 0xFF00;  // BH = active page
    const uint16_t cursor = dos::videoBios({0x0300, page, 0, 0}).dx;     // DH row, DL column
    // As with videoBios, BX, CX and DX are outputs too: the BIOS may change
    // them, and the compiler must not take them as kept.
    uint16_t ax = 0x1301, bx = static_cast<uint16_t>(page | (dosStartAttribute & ~dos::attributeBlink));
    uint16_t cx = length, dx = cursor;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushl %%esi\n\t"
        "pushl %%edi\n\t"
        "movl %[text], %%ebp\n\t"
        "int $0x10\n\t"
        "popl %%edi\n\t"
        "popl %%esi\n\t"
        "popl %%ebp"
        : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
        : [text] "r"(text)
        : "memory", "cc");
    return static_cast<int16_t>(length);
}
