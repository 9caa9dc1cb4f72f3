// What a front end may watch of the probed calls (probes.cpp): each fill's
// arguments as the system made the call, and each square root with its
// result. Nothing is watched unless a front end sets the pointers; the
// watchers only look, and the probed functions run as they would unwatched.
#pragma once

#include <stdint.h>

namespace frontend {

struct ProbeWatch {
    // Before the fill: its three vertices (x1, y1, x2, y2, x3, y3), colour
    // and page, before the face's entry is logged.
    void (*fillTriangle)(const int16_t vertices[6], int16_t colour, uint16_t page) = nullptr;
    // After the root is taken: the argument and the result.
    void (*squareRoot)(uint32_t n, uint32_t root) = nullptr;
};

extern ProbeWatch probeWatch;

}  // namespace frontend
