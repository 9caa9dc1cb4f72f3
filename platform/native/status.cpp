// Input Status Register 1 (port 0x3DA) and the beam clock behind it.
//
//   bit 3  vertical retrace in progress (lines 412-413 of each 449-line frame)
//
// The start address written to the CRT Controller is taken over when a
// retrace starts. Time comes either from a virtual clock, which moves on by
// a fixed step at every read of this register so that runs are exactly
// repeatable, or from the wall clock. On the wall clock a read that finds
// the same state as the read before sleeps until the state changes, so a
// program polling for the retrace costs almost no processor time.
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

void advanceTo(uint64_t dot) {
    Clock& c = adapter.clock;
    if (dot <= c.now) return;
    // Retrace starts lie at frame * dotsPerFrame + retraceStartDot.
    auto startsBefore = [](uint64_t t) {
        return t < retraceStartDot ? 0 : (t - retraceStartDot) / dotsPerFrame + 1;
    };
    uint64_t passed = startsBefore(dot) - startsBefore(c.now);
    c.now = dot;
    if (passed == 0) return;
    c.framesShown += passed;
    const CrtController& r = adapter.crtc;
    adapter.crtc.displayStart =
        static_cast<uint16_t>(r.registers[crtc::startAddressHigh] << 8 | r.registers[crtc::startAddressLow]);
    if (adapter.onRetrace) adapter.onRetrace(adapter.onRetraceContext);
}

// The next dot at which the retrace bit changes.
static uint64_t nextEdge() {
    uint64_t frameStart = adapter.clock.now - beamPosition();
    uint32_t p = beamPosition();
    if (p < retraceStartDot) return frameStart + retraceStartDot;
    if (p < retraceEndDot) return frameStart + retraceEndDot;
    return frameStart + dotsPerFrame + retraceStartDot;
}

uint8_t readInputStatus1() {
    Clock& c = adapter.clock;
    if (c.source == ClockSource::virtualClock) {
        advanceTo(c.now + c.dotsPerRead);
    } else {
        advanceTo(dotsFromNs(monotonicNs() - c.realStartNs));
        bool retrace = inRetrace();
        bool repeated = c.lastRead == (retrace ? readRetrace : readDisplay);
        if (repeated) {
            // Sleep until the bit changes. The beam is then put at the edge
            // itself, not at the moment the sleep ends, so an edge is never
            // missed however late the wake-up; the next read catches up
            // with the wall clock.
            uint64_t edge = nextEdge();
            int64_t wakeNs = c.realStartNs + nsFromDots(edge);
            timespec t{static_cast<time_t>(wakeNs / 1000000000), static_cast<long>(wakeNs % 1000000000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
            }
            advanceTo(edge);
        }
    }
    bool retrace = inRetrace();
    c.lastRead = retrace ? readRetrace : readDisplay;
    // Bit 0 (display disabled) is set during blanking as well; nothing here
    // reads it, so it follows the retrace bit.
    return retrace ? (statusVerticalRetrace | 0x01) : 0x00;
}

}  // namespace vga
