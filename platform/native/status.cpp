// Input Status Register 1 (port 0x3DA), read from where the beam is.
//
//   bit 0  no pixel is being displayed: the vertical blanking (lines 400-448)
//   bit 3  vertical retrace in progress (lines 412-413 of each 449-line frame)
//
// Horizontal timing is left out, so bit 0 is not set in the blanking at
// the end of each displayed line.
//
// A read is where time moves on the virtual clock, by a fixed step, so
// that runs are exactly repeatable; the cost clock has moved by what the
// read cost before it is made. On the wall clock a read that finds the same
// value as the read before sleeps until the value changes (unless the
// change is less than a millisecond away), so a program polling for the
// retrace costs almost no processor time.
#include "display/vga.h"
#include "platform/native/adapter.h"

namespace vga {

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

// A read on the wall clock.
static void followWallClock() {
    Clock& c = adapter.clock;
    // Catch up with the wall clock, but never past a change of the value
    // that no read has seen, so a late wake-up or a slow pass never hides a
    // retrace; only when whole frames went by (the process was stopped) are
    // they skipped.
    int64_t nowNs = c.wall.now();
    uint64_t wall = dotsFromNs(nowNs - c.realStartNs);
    uint64_t change = nextChange();
    if (wall > change && wall - c.now < 2 * dotsPerFrame) wall = change;
    advanceTo(wall);
    if (c.lastRead != statusNow()) return;
    // Sleep until the value changes. The beam is then put at the edge
    // itself, not at the moment the sleep ends, so an edge is never missed
    // however late the wake-up; the next read catches up with the wall
    // clock. An edge less than `aheadNs` away is not slept for: the beam
    // moves on to it at once. When the sleep fails the beam stays with the
    // wall clock, and the next read looks again.
    uint64_t edge = nextChange();
    int64_t wakeNs = c.realStartNs + nsFromDots(edge);
    if (wakeNs - nowNs <= aheadNs || c.wall.sleepUntil(wakeNs)) advanceTo(edge);
}

uint8_t readInputStatus1() {
    Clock& c = adapter.clock;
    if (c.source == ClockSource::virtualClock) advanceTo(c.now + c.dotsPerRead);
    else if (c.source == ClockSource::realClock) followWallClock();
    c.lastRead = statusNow();
    return c.lastRead;
}

}  // namespace vga
