// Fixed-point geometry: the vertex type, sine and cosine tables in 16.16
// fixed point, rotations about the coordinate axes and an integer square root.
//
// Everything is integer arithmetic, done the same way on every target:
// 16-bit coordinates are widened with their sign to 32 bits, products keep
// their low 32 bits, a right shift of a signed value rounds toward minus
// infinity, and a value stored into a 16-bit field keeps its low 16 bits.
#pragma once

#include <stdint.h>

// A vertex. x grows to the right on screen, y downward, z toward the viewer.
struct Point3D {
    int16_t x;
    int16_t y;
    int16_t z;

    // Leaves the fields unset, like a plain record.
    Point3D() = default;

    // Keeps the low 16 bits of each value (two's complement wrap-around:
    // 40000 becomes -25536).
    constexpr Point3D(int32_t px, int32_t py, int32_t pz)
        : x(static_cast<int16_t>(px)), y(static_cast<int16_t>(py)), z(static_cast<int16_t>(pz)) {}
};

// Sine and cosine of whole degrees 0-359 in 16.16 fixed point (65536 is 1.0).
// Each entry is the exact value truncated toward zero, except the 24 entries
// at multiples of 30 degrees, which are fixed values. Four of their halves
// are one unit short: sinTable[30] and sinTable[150] are 32767, sinTable[210]
// and cosTable[120] are -32767, while sinTable[330], cosTable[60],
// cosTable[240] and cosTable[300] are a full +-32768. So the tables are not
// quite symmetric.
//
// Both are built by integer code when the program starts, before main, and
// are read-only afterwards.
extern const int32_t (&sinTable)[360];
extern const int32_t (&cosTable)[360];

// Rotations by `angle` whole degrees, 0-359 (not checked: it indexes the
// tables). Each turns the earlier-lettered axis of its pair toward the later
// one, so by +90 degrees rotateX carries +y onto +z, rotateY carries +x onto
// +z (the opposite sense to the usual right-handed turn about y) and rotateZ
// carries +x onto +y. The third coordinate is copied.
//
// With s and c the table entries, a pair (a, b) becomes
//   a' = (a*c - b*s) >> 16,   b' = (a*s + b*c) >> 16,
// both from the input point. The shift rounds toward minus infinity, so
// results are not symmetric: 69.28 becomes 69 but -69.28 becomes -70.
// Exact while the length of the turned pair is below 32768.
Point3D rotateX(Point3D p, int16_t angle);  // turns (y, z)
Point3D rotateY(Point3D p, int16_t angle);  // turns (x, z)
Point3D rotateZ(Point3D p, int16_t angle);  // turns (x, y)

// Integer square root: the result of Newton's iteration from the estimate
// 1, stopping when the estimate no longer falls. That is floor(sqrt(n)),
// except that it is one more when n + 1 is a perfect square k*k with k >= 2:
// isqrt(3) is 2, isqrt(8) is 3, isqrt(99) is 10. For n up to 4294967294 the
// result is at most 65535; isqrt(4294967295) follows the same rule and gives
// 65536.
uint32_t isqrt(uint32_t n);
