// Sequencer, ports 0x3C4 (index) and 0x3C5 (data).
//
//   index 0x02 Map Mask     bits 0-3: CPU writes reach plane 0-3
//   index 0x04 Memory Mode  bit 1: extended memory, bit 2: odd/even off,
//                           bit 3: chain 4 (plane from the address's low bits)
#include "display/vga.h"
#include "platform/native/adapter.h"

namespace vga {

static uint32_t widenMask(uint8_t mask) {
    uint32_t wide = 0;
    for (int plane = 0; plane < 4; ++plane) {
        if (mask & (1u << plane)) wide |= 0xFFu << (8 * plane);
    }
    return wide;
}

void sequencerWriteIndex(uint8_t value) { adapter.sequencer.index = value; }

void sequencerWriteData(uint8_t value) {
    Sequencer& s = adapter.sequencer;
    if (s.index >= sizeof s.registers) return;
    s.registers[s.index] = value;
    if (s.index == sequencer::mapMask) s.planeMask = widenMask(value & 0x0F);
}

uint8_t sequencerReadData() {
    const Sequencer& s = adapter.sequencer;
    return s.index < sizeof s.registers ? s.registers[s.index] : 0xFF;
}

Register sequencerRegister(uint8_t index) {
    switch (index) {
        case sequencer::mapMask: return Register::mapMask;
        case sequencer::memoryMode: return Register::memoryMode;
        default: return Register::otherSequencer;
    }
}

}  // namespace vga
