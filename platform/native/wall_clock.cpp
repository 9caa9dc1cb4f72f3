// The wall clock behind ClockSource::realClock: CLOCK_MONOTONIC, and
// conversions between its nanoseconds and the beam's dots.
#include <time.h>

#include "platform/native/adapter.h"

namespace vga {

int64_t monotonicNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// 128-bit products: an hour is about 9 * 10^10 dots.
uint64_t dotsFromNs(int64_t ns) {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * dotClockHz / 1000000000u);
}
int64_t nsFromDots(uint64_t dots) {
    return static_cast<int64_t>(static_cast<unsigned __int128>(dots) * 1000000000u / dotClockHz);
}

}  // namespace vga
