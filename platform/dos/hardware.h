// The hardware boundary on DOS: port instructions, BIOS and DOS software
// interrupts and stores into the video window, all inline.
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
// Only display/vga.h includes this file.
#pragma once

#include <stdint.h>

// The attribute that was under the cursor when the program started, read by
// the start-up code before anything changed the screen.
extern "C" uint8_t dosStartAttribute;

namespace dos {

// Segments of the video BIOS's data and the colour text screen.
constexpr uint16_t biosDataSegment = 0x0040;
constexpr uint16_t textSegment = 0xB800;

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

// One 16-bit write: the low byte goes to `port`, the high byte to `port` + 1.
__attribute__((always_inline)) inline void outWord(uint16_t port, uint16_t value) { asm volatile("outw %w0, %w1" : : "a"(value), "d"(port)); }

// INT 10h function 00h.
inline void biosSetMode(uint8_t mode) { dos::videoBios({mode, 0, 0, 0}); }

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

// INT 21h function 0Bh: AL = FFh while a keystroke waits. The key is left
// where it is. DOS also looks for Ctrl-C here and, if it finds one, calls
// INT 23h (our handler in start.S) instead of returning.
inline bool keyPending() {
    uint16_t ax = 0x0B00;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return static_cast<uint8_t>(ax) == 0xFF;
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
    uint16_t ax = 0x1301;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushl %%esi\n\t"
        "pushl %%edi\n\t"
        "movl %[text], %%ebp\n\t"
        "int $0x10\n\t"
        "popl %%edi\n\t"
        "popl %%esi\n\t"
        "popl %%ebp"
        : "+a"(ax)
        : [text] "r"(text), "b"(static_cast<uint16_t>(page | (dosStartAttribute & ~dos::attributeBlink))),
          "c"(length), "d"(cursor)
        : "memory", "cc");
    return static_cast<int16_t>(length);
}
