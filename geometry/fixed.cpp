#include "geometry/fixed.h"

// ---------------------------------------------------------------------------
// The tables, computed by the compiler.
//
// Everything in this section is consteval: it runs only while compiling, so
// the doubles never reach the program, which has no floating point at all.

namespace {

constexpr double pi = 3.14159265358979323846;

// sin(x) and cos(x) for 0 <= x <= pi/4 by their Taylor series. Twelve terms
// leave an error far below 1e-15, and the scaled entries lie at least 0.0019
// from an integer, so the truncation below is exact.
consteval double taylorSin(double x) {
    double term = x, sum = x;
    for (int k = 1; k < 12; ++k) {
        term *= -x * x / ((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

consteval double taylorCos(double x) {
    double term = 1, sum = 1;
    for (int k = 1; k < 12; ++k) {
        term *= -x * x / ((2 * k - 1) * (2 * k));
        sum += term;
    }
    return sum;
}

// sin of a whole number of degrees, brought into 0-45 degrees with exact
// integer steps: sin(d) = -sin(d - 180), sin(d) = sin(180 - d) and
// sin(d) = cos(90 - d).
consteval double sinDegrees(int degrees) {
    degrees %= 360;
    if (degrees < 0) degrees += 360;
    if (degrees >= 180) return -sinDegrees(degrees - 180);
    if (degrees > 90) degrees = 180 - degrees;
    if (degrees <= 45) return taylorSin(degrees * pi / 180);
    return taylorCos((90 - degrees) * pi / 180);
}

consteval double cosDegrees(int degrees) { return sinDegrees(degrees + 90); }

// The entries at multiples of 30 degrees are not computed but fixed; four
// of their halves are one unit short of +-32768.
struct FixedEntry {
    int32_t sin;
    int32_t cos;
};
constexpr FixedEntry atMultiplesOf30[12] = {
    {0, 65536},            // 0
    {32767, 56755},        // 30
    {56755, 32768},        // 60
    {65536, 0},            // 90
    {56755, -32767},       // 120
    {32767, -56755},       // 150
    {0, -65536},           // 180
    {-32767, -56755},      // 210
    {-56755, -32768},      // 240
    {-65536, 0},           // 270
    {-56755, 32768},       // 300
    {-32768, 56755},       // 330
};

// The conversion truncates toward zero: 1143.7 becomes 1143, -1143.7 becomes -1143.
consteval int32_t sinEntry(int i) {
    if (i % 30 == 0) return atMultiplesOf30[i / 30].sin;
    return static_cast<int32_t>(sinDegrees(i) * 65536);
}

consteval int32_t cosEntry(int i) {
    if (i % 30 == 0) return atMultiplesOf30[i / 30].cos;
    return static_cast<int32_t>(cosDegrees(i) * 65536);
}

}  // namespace

// f(0), f(1), ..., f(359), written out by the preprocessor.
#define OCTA_TEN(f, i) \
    f(i), f(i + 1), f(i + 2), f(i + 3), f(i + 4), f(i + 5), f(i + 6), f(i + 7), f(i + 8), f(i + 9)
#define OCTA_SIXTY(f, i) \
    OCTA_TEN(f, i), OCTA_TEN(f, i + 10), OCTA_TEN(f, i + 20), OCTA_TEN(f, i + 30), \
    OCTA_TEN(f, i + 40), OCTA_TEN(f, i + 50)
#define OCTA_ALL_DEGREES(f) \
    OCTA_SIXTY(f, 0), OCTA_SIXTY(f, 60), OCTA_SIXTY(f, 120), OCTA_SIXTY(f, 180), \
    OCTA_SIXTY(f, 240), OCTA_SIXTY(f, 300)

constexpr int32_t sinTable[360] = {OCTA_ALL_DEGREES(sinEntry)};
constexpr int32_t cosTable[360] = {OCTA_ALL_DEGREES(cosEntry)};

#undef OCTA_ALL_DEGREES
#undef OCTA_SIXTY
#undef OCTA_TEN

// ---------------------------------------------------------------------------
// Rotations.

namespace {

// The low 32 bits of a coordinate times a table entry. The coordinate is
// widened with its sign; the multiplication is done unsigned, where
// wrapping is defined, and its low 32 bits are those of the signed product.
inline uint32_t times(int16_t coordinate, int32_t entry) {
    return static_cast<uint32_t>(coordinate) * static_cast<uint32_t>(entry);
}

// The 32-bit sum read as signed and shifted right arithmetically: floor
// division by 65536, so 39.9998 becomes 39 and -39.9998 becomes -40.
inline int32_t floorShift(uint32_t sum) { return static_cast<int32_t>(sum) >> 16; }

struct Pair {
    int32_t first;
    int32_t second;
};

// The pair (a, b) turned by `angle`, a toward b; both from the input values.
inline Pair turn(int16_t a, int16_t b, int16_t angle) {
    const int32_t s = sinTable[angle];
    const int32_t c = cosTable[angle];
    return {floorShift(times(a, c) - times(b, s)), floorShift(times(a, s) + times(b, c))};
}

}  // namespace

// Point3D keeps the low 16 bits of each new coordinate.

Point3D rotateX(Point3D p, int16_t angle) {
    const Pair yz = turn(p.y, p.z, angle);
    return Point3D(p.x, yz.first, yz.second);
}

Point3D rotateY(Point3D p, int16_t angle) {
    const Pair xz = turn(p.x, p.z, angle);
    return Point3D(xz.first, p.y, xz.second);
}

Point3D rotateZ(Point3D p, int16_t angle) {
    const Pair xy = turn(p.x, p.y, angle);
    return Point3D(xy.first, xy.second, p.z);
}

// ---------------------------------------------------------------------------
// Integer square root.

uint32_t isqrt(uint32_t n) {
    if (n == 0) return 0;
    uint32_t estimate = 1;
    uint32_t old;
    do {
        old = estimate;
        const uint32_t quotient = n / old;  // unsigned, rounds down
        // (quotient + old) >> 1, rounding down, taken apart so that the sum
        // cannot pass 32 bits. It only could for n = 4294967295, whose first
        // sum is 2^32: wrapped to 0 it would make the next divisor 0.
        estimate = (quotient >> 1) + (old >> 1) + (quotient & old & 1);
    } while (estimate - old > 1);  // a falling estimate wraps to a large difference
    return estimate;
}
