// How long one display frame lasts, for every writer, from the adapter
// model's beam timing: the 25.175 MHz dot clock over 800 x 449 dots a frame
// (70.086 Hz).
#pragma once

#include <stdint.h>

#include "platform/native/adapter.h"

namespace frontend {

struct Ratio {
    uint64_t numerator;
    uint64_t denominator;
};

constexpr uint64_t dotClock = vga::dotClockHz;         // dots a second
constexpr uint64_t dotsPerFrame = vga::dotsPerFrame;  // dots a frame, blanking included

constexpr uint64_t greatestCommonDivisor(uint64_t a, uint64_t b) { return b ? greatestCommonDivisor(b, a % b) : a; }

// Frames a second, in lowest terms: 125875/1796.
constexpr Ratio frameRate{dotClock / greatestCommonDivisor(dotClock, dotsPerFrame),
                          dotsPerFrame / greatestCommonDivisor(dotClock, dotsPerFrame)};

// The nearest fraction of a second to a frame's length whose numerator and
// denominator fit in 16 bits, as an animated PNG carries it: 533/37356 s,
// 1.5e-8 s from the true length (100/7009 s, 70.09 Hz, would be a second
// short in six hours).
constexpr Ratio nearestFrameLength16() {
    Ratio best{0, 1};
    for (uint64_t d = 1; d <= 65535; ++d) {
        // The nearest numerator for d, and whether it beats the best so far:
        // |n/d - L| < |bn/bd - L| with L = dotsPerFrame/dotClock, in integers.
        uint64_t n = (dotsPerFrame * d * 2 + dotClock) / (dotClock * 2);
        if (n == 0 || n > 65535) continue;
        auto distance = [](uint64_t num, uint64_t den) {  // |num/den - L| * den * dotClock
            uint64_t a = num * dotClock, b = dotsPerFrame * den;
            return a > b ? a - b : b - a;
        };
        if (best.numerator == 0 || distance(n, d) * best.denominator < distance(best.numerator, best.denominator) * d)
            best = Ratio{n, d};
    }
    return best;
}
constexpr Ratio frameLength16 = nearestFrameLength16();

}  // namespace frontend
