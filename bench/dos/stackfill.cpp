// Linked into OCTASTK.COM, the measuring build of OCTA.COM: before main
// runs, the free part of the segment between the end of .bss and the stack
// is filled with the byte A5h. After the program, STACKHWM.COM
// (bench/dos/stackhwm.asm) looks for the deepest byte that no longer holds
// it. start.S calls this as a constructor, a few words below the top of the
// stack, so all of the stack the program will use later lies in the fill.
#include <stdint.h>

extern "C" uint8_t __bss_end[];  // from com.ld

namespace {

constexpr uint8_t stackPattern = 0xA5;
// Left alone below the stack pointer: this function's own calls and an
// interrupt taken while it runs.
constexpr uint32_t margin = 64;

__attribute__((constructor)) void fillStack() {
    uint32_t sp;
    asm volatile("movl %%esp, %0" : "=r"(sp));
    volatile uint8_t* p = __bss_end;
    volatile uint8_t* end = reinterpret_cast<volatile uint8_t*>(static_cast<uintptr_t>(sp - margin));
    while (p < end) *p++ = stackPattern;
}

}  // namespace
