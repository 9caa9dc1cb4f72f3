// The beam clock: where the beam is, in dots since reset, and what happens
// as it moves on. Whatever the clock source, time only moves through
// advanceTo.
//
// The start address written to the CRT Controller is taken over once a
// frame, at the latch point (by default the start of the retrace, line
// 412); a retrace counts as a frame shown.
#include "display/vga.h"
#include "platform/native/adapter.h"

namespace vga {

uint32_t beamPosition() { return static_cast<uint32_t>(adapter.clock.now % dotsPerFrame); }

bool inRetrace() {
    uint32_t p = beamPosition();
    return p >= retraceStartDot && p < retraceEndDot;
}

uint32_t latchDot() {
    switch (adapter.clock.latchPoint) {
        case LatchPoint::displayEnd: return displayEndDot;
        case LatchPoint::frameStart: return 0;
        default: return retraceStartDot;
    }
}

uint16_t startAddressRegisters() {
    const CrtController& r = adapter.crtc;
    return static_cast<uint16_t>(r.registers[crtc::startAddressHigh] << 8 | r.registers[crtc::startAddressLow]);
}

// The first dot after `t` at which something happens: a frame starts, the
// start address is taken over, or a retrace starts.
static uint64_t nextEvent(uint64_t t) {
    uint64_t frameStart = t - t % dotsPerFrame;
    uint32_t p = static_cast<uint32_t>(t - frameStart);
    uint32_t next = dotsPerFrame;
    for (uint32_t at : {latchDot(), retraceStartDot})
        if (at > p && at < next) next = at;
    return frameStart + next;
}

void advanceTo(uint64_t dot) {
    Clock& c = adapter.clock;
    if (dot <= c.now) return;
    bool latched = false;
    // Whole frames slept through on the wall clock: every event of them
    // but the last frame's has no one to see it.
    if (dot - c.now > 2 * dotsPerFrame) {
        uint64_t frames = (dot - c.now) / dotsPerFrame - 1;
        c.now += frames * dotsPerFrame;
        c.framesShown += frames;
        adapter.crtc.displayStart = startAddressRegisters();
        latched = true;
        framesBegun(frames);
    }
    for (uint64_t next = nextEvent(c.now); next <= dot; next = nextEvent(c.now)) {
        c.now = next;
        uint32_t p = beamPosition();
        if (p == latchDot()) {
            adapter.crtc.displayStart = startAddressRegisters();
            latched = true;
        }
        if (p == retraceStartDot) ++c.framesShown;
        if (p == 0) framesBegun(1);
    }
    c.now = dot;
    if (!latched) return;
    logAccess(Access::retrace, adapter.crtc.displayStart, 0);
    if (adapter.onRetrace) adapter.onRetrace(adapter.onRetraceContext);
}

}  // namespace vga
