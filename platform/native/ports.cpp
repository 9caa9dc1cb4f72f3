// Port I/O: which port reaches which unit.
#include "display/vga.h"
#include "platform/native/adapter.h"

using namespace vga;

namespace {

// The register a byte at port `p` reaches now, by the index written last.
Register registerAt(uint16_t p) {
    switch (p) {
        case port::sequencerIndex: return Register::sequencerIndex;
        case port::sequencerData: return sequencerRegister(adapter.sequencer.index);
        case port::crtcIndex: return Register::crtcIndex;
        case port::crtcData: return crtcRegister(adapter.crtc.index);
        case port::dacWriteIndex: return Register::dacWriteIndex;
        case port::dacData: return Register::dacData;
        default: return Register::otherPort;
    }
}

// The log entry of a port access, with what it reaches decoded from the
// adapter as it is: after a read, before a write is carried out.
[[gnu::cold, gnu::noinline]] void logPortAccess(Access::Kind kind, uint16_t p, uint16_t value) {
    Access a{kind, p, value};
    const uint8_t low = static_cast<uint8_t>(value);
    if (kind == Access::portIn) {
        // The DAC's ports are written only: a read there reaches nothing.
        a.reached = p == port::dacWriteIndex || p == port::dacData ? Register::otherPort : registerAt(p);
    } else if (kind == Access::portOutWord && p == port::sequencerIndex) {
        a.reached = sequencerRegister(low);  // the low byte selects it, the high byte is written to it
    } else if (kind == Access::portOutWord && p == port::crtcIndex) {
        a.reached = crtcRegister(low);
    } else {
        a.reached = registerAt(p);
    }
    if (a.reached == Register::dacData) {
        a.dacEntry = adapter.dac.writeIndex;
        a.dacComponent = adapter.dac.component;
    }
    logAccess(a);
}

void write(uint16_t p, uint8_t value) {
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

}  // namespace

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
    if (adapter.logging) logPortAccess(Access::portIn, p, value);
    return value;
}

void outByte(uint16_t p, uint8_t value) {
    spend(adapter.clock.cost.portAccess);
    if (adapter.logging) logPortAccess(Access::portOutByte, p, value);
    write(p, value);
}

void outWord(uint16_t p, uint16_t value) {
    spend(adapter.clock.cost.portAccess);
    if (adapter.logging) logPortAccess(Access::portOutWord, p, value);
    write(p, static_cast<uint8_t>(value));
    write(static_cast<uint16_t>(p + 1), static_cast<uint8_t>(value >> 8));
}
