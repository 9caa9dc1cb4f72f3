// The frame check (FrameCheck in adapter.h), switched on by tests: stores
// into the page on screen, or about to be, and the start of every frame.
#include "display/vga.h"
#include "platform/native/adapter.h"

namespace vga {

// The start address of the next displayed line: the one on screen while
// lines are displayed; in the vertical blanking, what the registers hold if
// the latch point still lies ahead before the next frame.
static uint16_t nextDisplayedStart() {
    uint32_t p = beamPosition();
    uint32_t latch = latchDot();
    bool latchAhead = p >= displayEndDot && (latch == 0 || latch > p);
    return latchAhead ? startAddressRegisters() : adapter.crtc.displayStart;
}

void watchStore(uint16_t offset, uint16_t bytes) {
    spend(adapter.clock.cost.store);
    FrameCheck& f = adapter.frameCheck;
    if (!f.on || !f.flipping || adapter.mode != videoMode::graphics320x200) return;
    // A page shows 200 rows of Offset * 2 bytes from its start.
    uint32_t shownBytes = 200u * adapter.crtc.registers[crtc::offset] * 2u;
    uint16_t start = nextDisplayedStart();
    for (uint16_t i = 0; i < bytes; ++i) {
        if (static_cast<uint16_t>(offset + i - start) < shownBytes) {
            if (f.flaggedStores++ == 0) {
                f.firstFlaggedDot = adapter.clock.now;
                f.firstFlaggedOffset = static_cast<uint16_t>(offset + i);
            }
            return;
        }
    }
}

void framesBegun(uint64_t count) {
    FrameCheck& f = adapter.frameCheck;
    for (uint64_t i = 0; f.on && i < count; ++i) f.frames.push_back({adapter.crtc.displayStart, adapter.keyboard.checks});
}

}  // namespace vga
