#include "geometry/fixed.h"

// ---------------------------------------------------------------------------
// The tables.
//
// What ships is a seed of 89 bytes, worked out by the compiler; the tables
// themselves are built from it by integer code when the program starts,
// before main, and never change afterwards.
//
// The seed describes the quarter wave q(d) = sin(d degrees) * 65536
// truncated toward zero, for d = 0 to 90, by its second differences: q
// curves so gently that each of them fits in a byte. Every entry of both
// tables outside the multiples of 30 follows from q by symmetry (truncation
// toward zero commutes with negation), and so do those at multiples of 30
// from the exact q(30) = 32768, except four fixed values that are one unit
// short: sinTable[30], sinTable[150], sinTable[210] and cosTable[120].

namespace {

// Everything here down to the seed is consteval: it runs only while
// compiling, so the doubles never reach the program, which has no floating
// point at all.

constexpr double pi = 3.14159265358979323846;

// sin(x) and cos(x) for 0 <= x <= pi/4 by their Taylor series. Twelve terms
// leave an error far below 1e-15, and the scaled values lie at least 0.0019
// from an integer (those at 30, 60 and 90 degrees are taken exactly), so
// the truncation below is exact.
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

// q(d) for 0 <= d <= 90, with sin(d) = cos(90 - d) above 45 degrees.
consteval int32_t quarterWave(int d) {
    if (d == 30) return 32768;  // exactly half, which a rounded series could miss by a hair
    if (d == 90) return 65536;
    const double value = d <= 45 ? taylorSin(d * pi / 180) : taylorCos((90 - d) * pi / 180);
    return static_cast<int32_t>(value * 65536);
}

constexpr int quarterDegrees = 90;

consteval int32_t secondDifference(int d) { return quarterWave(d + 1) - 2 * quarterWave(d) + quarterWave(d - 1); }

consteval bool secondDifferencesFitAByte() {
    for (int d = 1; d < quarterDegrees; ++d)
        if (secondDifference(d) < -128 || secondDifference(d) > 127) return false;
    return true;
}
static_assert(secondDifferencesFitAByte());

struct Seed {
    int8_t secondDifference[quarterDegrees - 1];  // q(d + 1) - 2 q(d) + q(d - 1) for d = 1 to 89
};

consteval Seed makeSeed() {
    Seed seed{};
    for (int d = 1; d < quarterDegrees; ++d) seed.secondDifference[d - 1] = static_cast<int8_t>(secondDifference(d));
    return seed;
}

constexpr Seed seed = makeSeed();
constexpr int32_t firstStep = 1143;  // q(1) - q(0)
static_assert(firstStep == quarterWave(1) - quarterWave(0));

int32_t tableStorage[2][360];

// Fills both tables from the seed. Runs once, at start-up.
__attribute__((constructor)) void buildTables() {
    int32_t* sine = tableStorage[0];
    int32_t* cosine = tableStorage[1];
    // q(0) to q(90) into sine[0] to sine[90], summing the differences.
    int32_t value = 0, step = firstStep;
    sine[0] = 0;
    for (int d = 1; d <= quarterDegrees; ++d) {
        value += step;
        sine[d] = value;
        if (d < quarterDegrees) step += seed.secondDifference[d - 1];
    }
    // sin(180 - d) = sin(d) and sin(d) = -sin(d - 180).
    for (int d = quarterDegrees + 1; d < 360; ++d) sine[d] = d <= 180 ? sine[180 - d] : -sine[d - 180];
    // cos(d) = sin(d + 90).
    for (int d = 0; d < 360; ++d) cosine[d] = sine[d < 270 ? d + 90 : d - 270];
    sine[30] = 32767;
    sine[150] = 32767;
    sine[210] = -32767;
    cosine[120] = -32767;
}

}  // namespace

const int32_t (&sinTable)[360] = tableStorage[0];
const int32_t (&cosTable)[360] = tableStorage[1];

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

// Newton's iteration from the estimate 1, stopping when the estimate no
// longer falls, first halves its way down from about n / 2 and takes some
// seventeen steps for the sums the faces pass. Its result is known in
// closed form, and is found here with the same iteration from a better
// start: from any estimate at or above the root, the estimate falls to
// r = floor(sqrt(n)) and no further. Starting from the power of two just
// above sqrt(n), that takes three to five steps. Where n + 1 is a perfect
// square (r + 1)^2 the iteration from 1 returns r + 1 instead: its last
// step from r overshoots by one, and that is where it stops.
uint32_t isqrt(uint32_t n) {
    if (n == 0) return 0;
    const int bits = 32 - __builtin_clz(n);  // n < 2^bits, so sqrt(n) < 2^ceil(bits / 2)
    uint32_t root = 1u << ((bits + 1) / 2);
    for (;;) {
        const uint32_t next = (root + n / root) >> 1;  // no overflow: root <= 65536
        if (next >= root) break;
        root = next;
    }
    const uint32_t above = root + 1;
    return above * above - 1 == n ? above : root;  // 65536^2 - 1 wraps to 4294967295 alike
}
