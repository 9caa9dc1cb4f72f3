// CRT Controller, ports 0x3D4 (index) and 0x3D5 (data).
//
//   0x0C/0x0D Start Address High/Low  where the display starts; a write only
//                                     stores the value, the display takes it
//                                     over at the latch point of the frame
//   0x13      Offset                  words per displayed row
//   0x14      Underline Location      bit 6: double-word addressing
//   0x17      Mode Control            bit 6: byte addressing (else word)
#include "display/vga.h"
#include "platform/native/adapter.h"

namespace vga {

void crtcWriteIndex(uint8_t value) { adapter.crtc.index = value; }

void crtcWriteData(uint8_t value) {
    CrtController& c = adapter.crtc;
    if (c.index < sizeof c.registers) c.registers[c.index] = value;
    if (c.index == crtc::startAddressHigh || c.index == crtc::startAddressLow) adapter.frameCheck.flipping = true;
}

uint8_t crtcReadData() {
    const CrtController& c = adapter.crtc;
    return c.index < sizeof c.registers ? c.registers[c.index] : 0xFF;
}

Register crtcRegister(uint8_t index) {
    switch (index) {
        case crtc::startAddressHigh: return Register::startAddressHigh;
        case crtc::startAddressLow: return Register::startAddressLow;
        case crtc::underlineLocation: return Register::underlineLocation;
        case crtc::modeControl: return Register::modeControl;
        default: return Register::otherCrtc;
    }
}

}  // namespace vga
