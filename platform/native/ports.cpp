// Port I/O: which port reaches which unit.
#include "display/vga.h"
#include "platform/native/adapter.h"

using namespace vga;

uint8_t inByte(uint16_t p) {
    spend(adapter.clock.cost.portAccess);
    uint8_t value = 0xFF;  // nothing answers on other ports
    switch (p) {
        case port::sequencerData: value = sequencerReadData(); break;
        case port::crtcData: value = crtcReadData(); break;
        case port::inputStatus1: value = readInputStatus1(); break;
        case port::sequencerIndex: value = adapter.sequencer.index; break;
        case port::crtcIndex: value = adapter.crtc.index; break;
        default: break;
    }
    logAccess(Access::portIn, p, value);
    return value;
}

static void write(uint16_t p, uint8_t value) {
    switch (p) {
        case port::sequencerIndex: sequencerWriteIndex(value); break;
        case port::sequencerData: sequencerWriteData(value); break;
        case port::crtcIndex: crtcWriteIndex(value); break;
        case port::crtcData: crtcWriteData(value); break;
        case port::dacWriteIndex: dacWriteIndex(value); break;
        case port::dacData: dacWriteData(value); break;
        default: break;
    }
}

void outByte(uint16_t p, uint8_t value) {
    spend(adapter.clock.cost.portAccess);
    logAccess(Access::portOutByte, p, value);
    write(p, value);
}

void outWord(uint16_t p, uint16_t value) {
    spend(adapter.clock.cost.portAccess);
    logAccess(Access::portOutWord, p, value);
    write(p, static_cast<uint8_t>(value));
    write(static_cast<uint16_t>(p + 1), static_cast<uint8_t>(value >> 8));
}
