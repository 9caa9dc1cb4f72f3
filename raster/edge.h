// Pieces shared by the two source files of the rasteriser; not for callers.
#pragma once

#include <stdint.h>

// Columns are floored 16.16 positions: the arithmetic right shift by 16
// rounds toward minus infinity.
static_assert((-1 >> 1) == -1, "signed right shifts must be arithmetic");

inline bool onScreenColumn(int16_t x) { return static_cast<uint16_t>(x) < 320; }
inline bool onScreenRow(int16_t y) { return static_cast<uint16_t>(y) < 200; }

// The flat-based fill for a rasterState whose coordinates all lie on the
// screen with baseLeftX <= baseRightX: no clipping and no checks.
void fillOnScreenFlatTriangle();

// Exact edge arithmetic for coordinates anywhere in the 16-bit range, where
// a 16.16 step ((dx * 65536) / h with |dx| up to 65,535) needs 33 bits. A
// step or a position is kept as a floored whole number of columns and a
// fraction in 1/65536 columns, so only 32-bit operations are needed (a 386
// divides 32 by 32 bits natively).
struct ExactStep {
    int32_t columns;  // floor of the step
    uint16_t fraction;
};

struct ExactPosition {
    int32_t column;  // floor of the position: the edge's column
    uint16_t fraction;
};

// (dx * 65536) / h truncated toward zero, for |dx| <= 65,535 and 1 <= h <= 65,535.
ExactStep exactStep(int32_t dx, int32_t h);

// x * 65536 + k * step for 0 <= k <= h, the h the step was made with: the
// edge's position k rows from its start at column x. Within that range the
// position lies between the edge's two ends, so no sum overflows.
ExactPosition exactPosition(int16_t x, ExactStep step, int32_t k);

inline void advance(ExactPosition& position, ExactStep step) {
    uint32_t fraction = static_cast<uint32_t>(position.fraction) + step.fraction;
    position.column += step.columns + static_cast<int32_t>(fraction >> 16);
    position.fraction = static_cast<uint16_t>(fraction);
}
