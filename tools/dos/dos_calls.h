// DOS and BIOS calls the test and measuring helpers (tests/dos, bench/dos)
// need beyond the program's own hardware boundary: the command tail, the
// keyboard buffer and files.
#pragma once

#include <stdint.h>

#include "display/vga.h"  // the dos:: segment access of platform/dos/hardware.h

namespace helper {

// The command tail from the program segment prefix: its length at 0x80,
// the characters from 0x81. Returned as a NUL-terminated copy.
inline const char* commandTail() {
    static char tail[128];
    const uint8_t* psp;
    asm("" : "=r"(psp) : "0"(static_cast<uintptr_t>(0)));  // offset 0 of our own segment
    uint8_t length = psp[0x80];
    if (length > 126) length = 126;
    for (uint8_t i = 0; i < length; ++i) tail[i] = static_cast<char>(psp[0x81 + i]);
    tail[length] = 0;
    return tail;
}

// The byte the command tail names in two hex digits ("9E"), after any
// blanks, or -1 when it names none.
inline int hexByteArgument() {
    const char* p = commandTail();
    while (*p == ' ') ++p;
    int value = 0;
    for (int i = 0; i < 2; ++i, ++p) {
        char c = *p;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return -1;
        value = value << 4 | d;
    }
    return value;
}

// INT 16h function 05h: puts a keystroke (scan code high, character low) at
// the end of the BIOS keyboard buffer. False when the buffer is full.
inline bool stuffKey(uint16_t key) {
    uint16_t ax = 0x0500;
    asm volatile("int $0x16" : "+a"(ax) : "c"(key) : "memory", "cc");
    return static_cast<uint8_t>(ax) == 0;
}

// INT 16h function 01h: the keystroke at the head of the BIOS buffer, left
// there. Returns false when there is none.
inline bool peekKey(uint16_t& key) {
    uint16_t ax = 0x0100;
    uint8_t none;
    asm volatile("int $0x16\n\tsetz %1" : "+a"(ax), "=qm"(none) : : "memory", "cc");
    key = ax;
    return !none;
}

// INT 16h function 00h: takes the keystroke at the head of the BIOS buffer
// out.
inline void takeKey() {
    uint16_t ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
}

// The first word of the command tail, after any blanks, as a NUL-terminated
// copy; empty when there is none.
inline const char* firstArgument() {
    const char* tail = commandTail();
    while (*tail == ' ') ++tail;
    static char word[80];
    uint8_t n = 0;
    while (tail[n] && tail[n] != ' ' && tail[n] != '\r' && n < sizeof word - 1) word[n] = tail[n], ++n;
    word[n] = 0;
    return word;
}

// Creates (or truncates) the file and writes `count` bytes into it (INT 21h
// functions 3Ch, 40h, 3Eh). False on any failure.
inline bool writeFile(const char* name, const void* data, uint16_t count) {
    uint16_t ax = 0x3C00;
    uint8_t failed;
    asm volatile("int $0x21\n\tsetc %1" : "+a"(ax), "=qm"(failed) : "c"(0), "d"(name) : "memory", "cc");
    if (failed) return false;
    const uint16_t handle = ax;
    ax = 0x4000;
    asm volatile("int $0x21\n\tsetc %1" : "+a"(ax), "=qm"(failed) : "b"(handle), "c"(count), "d"(data)
                 : "memory", "cc");
    bool ok = !failed && ax == count;
    ax = 0x3E00;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "memory", "cc");
    return ok;
}

}  // namespace helper
