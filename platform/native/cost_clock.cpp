// The cost clock: time moves by what each access to the hardware costs a
// CPU of a chosen speed, so that the program runs as it would on that CPU.
#include "platform/native/adapter.h"

namespace vga {

// A pass of the frame loop makes about 10,800 stores (8,000 of them the
// background's word stores, about one instruction each, and 2,800 the byte
// stores of its spans) and about 690 port writes: two for the start
// address, the rest the Map Mask writes of about 290 spans (up to three
// each, for a span's head, middle and tail). Each port write carries the
// set-up of its span and its share of the geometry before it, so the pass
// costs about 10,800 + 690 * 36 + 200 = 36,000 instructions, what OCTA.COM
// takes in DOSBox. (The figures are the mean of passes 1-360, one whole
// turn, in `octa --trace - --frames 361`.)
CpuCost defaultCpuCost() {
    CpuCost c{};
    c.instructionsPerMs = 3000;
    c.portAccess = 36;
    c.store = 1;
    c.keyCheck = 200;
    c.modeSet = 20000;
    return c;
}

void spend(uint32_t instructions) {
    Clock& c = adapter.clock;
    if (c.source != ClockSource::costClock) return;
    c.instructions += instructions;
    // dots = instructions * dots per millisecond / instructions per millisecond,
    // the product in 128 bits once it would wrap in 64 (after 7e14
    // instructions, eight days at a million a millisecond), where the beam
    // would stop. Below that the same sum in 64 bits, which is cheaper
    // where 128-bit division is a library call (WebAssembly).
    constexpr uint64_t dotsPerMs = dotClockHz / 1000;
    if (c.instructions <= UINT64_MAX / dotsPerMs) {
        advanceTo(c.instructions * dotsPerMs / c.cost.instructionsPerMs);
        return;
    }
    advanceTo(static_cast<uint64_t>(static_cast<unsigned __int128>(c.instructions) * dotsPerMs /
                                    c.cost.instructionsPerMs));
}

}  // namespace vga
