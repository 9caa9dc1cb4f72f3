// Input Status Register 1 (port 0x3DA), the beam clock behind it, the cost
// clock and the frame check.
//
//   bit 0  no pixel is being displayed: the vertical blanking (lines 400-448)
//   bit 3  vertical retrace in progress (lines 412-413 of each 449-line frame)
//
// Horizontal timing is left out, so bit 0 is not set in the blanking at
// the end of each displayed line.
//
// The start address written to the CRT Controller is taken over once a
// frame, at the latch point (by default the start of the retrace). Time
// comes from a virtual clock, which moves on by a fixed step at every read
// of this register so that runs are exactly repeatable; from the wall
// clock; or from the cost clock, which moves by the cost of each access to
// the hardware, so that the program runs as it would on a CPU of a chosen
// speed. On the wall clock a read that finds the same value as the read
// before sleeps until the value changes (unless the change is less than a
// millisecond away), so a program polling for the retrace costs almost no
// processor time.
#include <time.h>

#include "display/vga.h"
#include "platform/native/adapter.h"

namespace vga {

static int64_t monotonicNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// 128-bit products: an hour is about 9 * 10^10 dots.
static uint64_t dotsFromNs(int64_t ns) {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * dotClockHz / 1000000000u);
}
static int64_t nsFromDots(uint64_t dots) {
    return static_cast<int64_t>(static_cast<unsigned __int128>(dots) * 1000000000u / dotClockHz);
}

uint32_t beamPosition() { return static_cast<uint32_t>(adapter.clock.now % dotsPerFrame); }

bool inRetrace() {
    uint32_t p = beamPosition();
    return p >= retraceStartDot && p < retraceEndDot;
}

static uint32_t latchDot() {
    switch (adapter.clock.latchPoint) {
        case LatchPoint::displayEnd: return displayEndDot;
        case LatchPoint::frameStart: return 0;
        default: return retraceStartDot;
    }
}

static uint16_t startAddressRegisters() {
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
        FrameCheck& f = adapter.frameCheck;
        for (uint64_t i = 0; f.on && i < frames; ++i)
            f.frames.push_back({adapter.crtc.displayStart, adapter.keyboard.checks});
    }
    for (uint64_t next = nextEvent(c.now); next <= dot; next = nextEvent(c.now)) {
        c.now = next;
        uint32_t p = beamPosition();
        if (p == latchDot()) {
            adapter.crtc.displayStart = startAddressRegisters();
            latched = true;
        }
        if (p == retraceStartDot) ++c.framesShown;
        FrameCheck& f = adapter.frameCheck;
        if (p == 0 && f.on) f.frames.push_back({adapter.crtc.displayStart, adapter.keyboard.checks});
    }
    c.now = dot;
    if (!latched) return;
    logAccess(Access::retrace, adapter.crtc.displayStart, 0);
    if (adapter.onRetrace) adapter.onRetrace(adapter.onRetraceContext);
}

// A pass of the frame loop makes about 10,800 stores (8,000 of them the
// background's string stores, about one instruction each) and about 690
// register writes, one for each span, whose set-up and the geometry before
// them make up most of the rest: about 36,000 instructions in all, what
// OCTA.COM takes in DOSBox.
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
    // the product in 128 bits: in 64 it would wrap after 7e14 instructions
    // (eight days at a million a millisecond) and the beam would stop.
    advanceTo(static_cast<uint64_t>(static_cast<unsigned __int128>(c.instructions) * (dotClockHz / 1000) /
                                    c.cost.instructionsPerMs));
}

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

// The value of the register now.
static uint8_t statusNow() {
    uint8_t value = 0;
    if (beamPosition() >= displayEndDot) value |= statusDisplayInactive;
    if (inRetrace()) value |= statusVerticalRetrace;
    return value;
}

// The next dot at which the register's value changes.
static uint64_t nextChange() {
    uint64_t frameStart = adapter.clock.now - beamPosition();
    uint32_t p = beamPosition();
    for (uint32_t at : {displayEndDot, retraceStartDot, retraceEndDot})
        if (p < at) return frameStart + at;
    return frameStart + dotsPerFrame;
}

// How far the beam may run ahead of the wall clock rather than sleep: more
// than the 14 lines (445 us) from the end of the displayed lines to the end
// of the retrace, so that a wait over those three changes of the value
// costs one sleep instead of three; far less than a frame.
static const int64_t aheadNs = 1000000;

uint8_t readInputStatus1() {
    Clock& c = adapter.clock;
    if (c.source == ClockSource::virtualClock) {
        advanceTo(c.now + c.dotsPerRead);
    } else if (c.source == ClockSource::realClock) {
        // Catch up with the wall clock, but never past a change of the
        // value that no read has seen, so a late wake-up or a slow pass
        // never hides a retrace; only when whole frames went by (the
        // process was stopped) are they skipped.
        int64_t nowNs = monotonicNs();
        uint64_t wall = dotsFromNs(nowNs - c.realStartNs);
        uint64_t change = nextChange();
        if (wall > change && wall - c.now < 2 * dotsPerFrame) wall = change;
        advanceTo(wall);
        if (c.lastRead == statusNow()) {
            // Sleep until the value changes. The beam is then put at the
            // edge itself, not at the moment the sleep ends, so an edge is
            // never missed however late the wake-up; the next read catches
            // up with the wall clock. An edge less than `aheadNs` away is
            // not slept for: the beam moves on to it at once.
            uint64_t edge = nextChange();
            int64_t wakeNs = c.realStartNs + nsFromDots(edge);
            if (wakeNs - nowNs > aheadNs) {
                timespec t{static_cast<time_t>(wakeNs / 1000000000), static_cast<long>(wakeNs % 1000000000)};
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
                }
            }
            advanceTo(edge);
        }
    }
    c.lastRead = statusNow();
    return c.lastRead;
}

}  // namespace vga
