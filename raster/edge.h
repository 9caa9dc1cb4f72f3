// Pieces shared by the two source files of the rasteriser; not for callers.
#pragma once

#include <stdint.h>

// Columns are floored 16.16 positions: the arithmetic right shift by 16
// rounds toward minus infinity.
static_assert((-1 >> 1) == -1, "signed right shifts must be arithmetic");

inline bool onScreenColumn(int16_t x) { return static_cast<uint16_t>(x) < 320; }
inline bool onScreenRow(int16_t y) { return static_cast<uint16_t>(y) < 200; }
// A page whose 16,000 bytes lie inside the video window: the span writer's
// fills never reach its end.
inline bool pageInWindow(uint16_t page) { return page <= 0x10000 - 16000; }

// The flat-based fill for a rasterState whose coordinates all lie on the
// screen with baseLeftX <= baseRightX, in a page inside the window: no
// clipping and no checks.
void fillOnScreenFlatTriangle();
