// The wall clock behind ClockSource::realClock: CLOCK_MONOTONIC, and
// conversions between its nanoseconds and the beam's dots.
#include <errno.h>
#include <time.h>

#include "platform/native/adapter.h"

namespace vga {

static int64_t monotonicNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A signal that interrupts the sleep is handled and the sleep resumed. Any
// other error (a time it cannot take, a sleep the system refuses) is given
// up on at once rather than retried for ever: the status register then
// follows the wall clock by reading it again.
static bool sleepUntilMonotonic(int64_t ns) {
    const timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    for (;;) {
        int error = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
        if (error != EINTR) return error == 0;
    }
}

WallClock monotonicClock() { return {monotonicNs, sleepUntilMonotonic}; }

// 128-bit products: an hour is about 9 * 10^10 dots.
uint64_t dotsFromNs(int64_t ns) {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * dotClockHz / 1000000000u);
}
int64_t nsFromDots(uint64_t dots) {
    return static_cast<int64_t>(static_cast<unsigned __int128>(dots) * 1000000000u / dotClockHz);
}

}  // namespace vga
