// What the compiler may call on its own in a freestanding 16-bit build:
// block copies and fills for records and arrays, and the few C++ run-time
// hooks that global objects and pure virtual functions refer to. There is no
// C library on DOS here; these are the whole run-time support.
//
// The string instructions work on ES:EDI and DS:ESI; ES = DS = SS holds in
// the whole program, and the direction flag is clear except inside memmove.
#include <stddef.h>
#include <stdint.h>

// The attribute under the cursor at start-up, set by start.S.
extern "C" {
uint8_t dosStartAttribute = 0x07;
}

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    void* d = destination;
    asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(count) : : "memory");
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    void* d = destination;
    asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return destination;
}

// Copies upward when the destination lies below the source and downward
// otherwise, so overlapping blocks come out right.
void* memmove(void* destination, const void* source, size_t count) {
    if (destination <= source || count == 0) return memcpy(destination, source, count);
    char* d = static_cast<char*>(destination) + count - 1;
    const char* s = static_cast<const char*>(source) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
    return destination;
}

int memcmp(const void* a, const void* b, size_t count) {
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    for (; count; --count, ++p, ++q)
        if (*p != *q) return *p - *q;
    return 0;
}

// The program ends through INT 21h function 4Ch and runs no destructors of
// global objects, so registering one does nothing.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }

// The end of the program with `status` (start.S), the vectors it changed
// put back.
[[noreturn]] void dosExit(uint8_t status);

// A call of a pure virtual function can only be a bug; end the program with
// status 255 rather than run on.
void __cxa_pure_virtual() { dosExit(255); }

}  // extern "C"
