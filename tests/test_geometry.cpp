// Fixed-point geometry: the tables against the host's double-precision sine
// and cosine, the rotations against a 64-bit reference, and isqrt against
// the exact integer square root.
#include <stdint.h>

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/fixed.h"

namespace {

constexpr double pi = 3.14159265358979323846;

::testing::AssertionResult samePoint(Point3D got, Point3D want) {
    if (got.x == want.x && got.y == want.y && got.z == want.z) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), want ("
                                         << want.x << ", " << want.y << ", " << want.z << ")";
}

// ---------------------------------------------------------------------------
// Point3D

TEST(Point3D, KeepsTheLow16BitsOfEachValue) {
    const Point3D p(40000, -40000, 65536 + 7);
    EXPECT_EQ(p.x, -25536);
    EXPECT_EQ(p.y, 25536);
    EXPECT_EQ(p.z, 7);
    const Point3D q(-32768, 32767, -1);
    EXPECT_EQ(q.x, -32768);
    EXPECT_EQ(q.y, 32767);
    EXPECT_EQ(q.z, -1);
}

TEST(Point3D, IsAPlainRecordOfThreeCoordinatesInOrder) {
    static_assert(std::is_trivially_default_constructible_v<Point3D>);
    static_assert(std::is_trivially_copyable_v<Point3D>);
    static_assert(sizeof(Point3D) == 6);
    static_assert(offsetof(Point3D, x) == 0 && offsetof(Point3D, y) == 2 && offsetof(Point3D, z) == 4);
}

// ---------------------------------------------------------------------------
// The tables

// The value the table must hold where it follows the rule: the exact value
// scaled by 65536 and truncated toward zero.
int32_t truncatedScaled(double value) { return static_cast<int32_t>(std::trunc(value * 65536)); }

TEST(TrigTables, EntriesOffMultiplesOf30AreTheTruncatedScaledValues) {
    for (int i = 0; i < 360; ++i) {
        if (i % 30 == 0) continue;
        const double angle = i * pi / 180;
        EXPECT_EQ(sinTable[i], truncatedScaled(std::sin(angle))) << "sinTable[" << i << "]";
        EXPECT_EQ(cosTable[i], truncatedScaled(std::cos(angle))) << "cosTable[" << i << "]";
        // The expected values are trustworthy: no scaled value is near an
        // integer, where a last-bit error of the host's sin or cos could
        // change the truncation.
        for (double scaled : {std::sin(angle) * 65536, std::cos(angle) * 65536}) {
            const double fraction = std::fabs(scaled - std::trunc(scaled));
            EXPECT_GT(std::fmin(fraction, 1 - fraction), 0.0018) << "degree " << i;
        }
    }
}

TEST(TrigTables, EntriesAtMultiplesOf30AreFixed) {
    struct Row {
        int degrees;
        int32_t sin;
        int32_t cos;
    };
    const Row rows[] = {
        {0, 0, 65536},          {30, 32767, 56755},     {60, 56755, 32768},     {90, 65536, 0},
        {120, 56755, -32767},   {150, 32767, -56755},   {180, 0, -65536},       {210, -32767, -56755},
        {240, -56755, -32768},  {270, -65536, 0},       {300, -56755, 32768},   {330, -32768, 56755},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(sinTable[row.degrees], row.sin) << "sinTable[" << row.degrees << "]";
        EXPECT_EQ(cosTable[row.degrees], row.cos) << "cosTable[" << row.degrees << "]";
    }
}

TEST(TrigTables, KnownEntries) {
    EXPECT_EQ(sinTable[1], 1143);
    EXPECT_EQ(cosTable[1], 65526);
    EXPECT_EQ(sinTable[45], 46340);
    EXPECT_EQ(cosTable[45], 46340);
    EXPECT_EQ(sinTable[359], -1143);
    EXPECT_EQ(cosTable[359], 65526);
    EXPECT_EQ(sinTable[181], -1143);  // negative values truncate toward zero too
    EXPECT_EQ(cosTable[179], -65526);
}

// ---------------------------------------------------------------------------
// Rotations

using Rotation = Point3D (*)(Point3D, int16_t);

struct RotationCase {
    const char* name;
    Rotation rotate;
    Point3D in;
    int16_t angle;
    Point3D want;
};

TEST(Rotations, Examples) {
    const RotationCase cases[] = {
        // The floor makes results asymmetric: 69.28 -> 69 but -69.28 -> -70.
        {"rotateZ", rotateZ, {80, 0, 0}, 30, {69, 39, 0}},
        {"rotateZ", rotateZ, {-80, 0, 0}, 30, {-70, -40, 0}},
        {"rotateX", rotateX, {0, 0, 80}, 30, {0, -40, 69}},
        {"rotateY", rotateY, {80, 0, 0}, 30, {69, 0, 39}},
        {"rotateY", rotateY, {-80, 0, 0}, 30, {-70, 0, -40}},
        // By 90 degrees each rotation carries the earlier axis of its pair
        // onto the later one; rotateY is not the usual right-handed turn.
        {"rotateX", rotateX, {0, 80, 0}, 90, {0, 0, 80}},
        {"rotateX", rotateX, {0, 0, 80}, 90, {0, -80, 0}},
        {"rotateY", rotateY, {80, 0, 0}, 90, {0, 0, 80}},
        {"rotateY", rotateY, {0, 0, 80}, 90, {-80, 0, 0}},
        {"rotateZ", rotateZ, {80, 0, 0}, 90, {0, 80, 0}},
        {"rotateZ", rotateZ, {0, 80, 0}, 90, {-80, 0, 0}},
        {"rotateX", rotateX, {0, 80, 0}, 270, {0, 0, -80}},
        {"rotateY", rotateY, {80, 0, 0}, 270, {0, 0, -80}},
        {"rotateZ", rotateZ, {80, 0, 0}, 180, {-80, 0, 0}},
        // The third coordinate is copied.
        {"rotateX", rotateX, {-17, 0, 80}, 30, {-17, -40, 69}},
        {"rotateY", rotateY, {80, 23, 0}, 90, {0, 23, 80}},
        {"rotateZ", rotateZ, {80, 0, -84}, 30, {69, 39, -84}},
        // Both new coordinates come from the input point: updating x first
        // and then using the new x would give (-80, -80, 0) here.
        {"rotateZ", rotateZ, {80, 80, 0}, 90, {-80, 80, 0}},
        {"rotateX", rotateX, {5, 80, 80}, 90, {5, -80, 80}},
        {"rotateY", rotateY, {80, 5, 80}, 90, {-80, 5, 80}},
    };
    for (const RotationCase& c : cases)
        EXPECT_TRUE(samePoint(c.rotate(c.in, c.angle), c.want))
            << c.name << "((" << c.in.x << ", " << c.in.y << ", " << c.in.z << "), " << c.angle << ")";
}

// Points over the whole 16-bit range, the model's range and the extremes.
std::vector<Point3D> samplePoints() {
    std::vector<Point3D> points;
    const int32_t values[] = {0, 1, -1, 2, -2, 39, -40, 69, -70, 80, -80, 84, -84,
                              1000, -1000, 23169, -23170, 32767, -32768};
    for (int32_t a : values)
        for (int32_t b : values) points.push_back(Point3D(a, b, a ^ b));
    return points;
}

TEST(Rotations, AngleZeroLeavesThePointUnchanged) {
    for (Rotation rotate : {rotateX, rotateY, rotateZ})
        for (const Point3D& p : samplePoints()) EXPECT_TRUE(samePoint(rotate(p, 0), p));
}

// The rotation written out in 64-bit arithmetic with an explicit floor
// division, each new coordinate from the input point. Beyond the exact range
// (turned pair 32768 or longer) the sum is wrapped to 32 bits first, as the
// 32-bit arithmetic does.
int16_t referenceCoordinate(int64_t sum) {
    const int64_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(sum & 0xFFFFFFFF));
    int64_t quotient = wrapped / 65536;
    if (wrapped % 65536 != 0 && wrapped < 0) --quotient;
    return static_cast<int16_t>(static_cast<uint16_t>(quotient & 0xFFFF));
}

void referenceTurn(int16_t& a, int16_t& b, int angle) {
    const int64_t s = sinTable[angle], c = cosTable[angle];
    const int64_t a0 = a, b0 = b;
    a = referenceCoordinate(a0 * c - b0 * s);
    b = referenceCoordinate(a0 * s + b0 * c);
}

TEST(Rotations, MatchTheArithmeticAtEveryAngle) {
    for (const Point3D& p : samplePoints()) {
        for (int angle = 0; angle < 360; ++angle) {
            const auto a = static_cast<int16_t>(angle);
            Point3D x = p, y = p, z = p;
            referenceTurn(x.y, x.z, angle);
            referenceTurn(y.x, y.z, angle);
            referenceTurn(z.x, z.y, angle);
            ASSERT_TRUE(samePoint(rotateX(p, a), x)) << "rotateX by " << angle;
            ASSERT_TRUE(samePoint(rotateY(p, a), y)) << "rotateY by " << angle;
            ASSERT_TRUE(samePoint(rotateZ(p, a), z)) << "rotateZ by " << angle;
        }
    }
}

// ---------------------------------------------------------------------------
// isqrt

// floor(sqrt(n)), exactly.
uint32_t floorSqrt(uint32_t n) {
    auto r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    return static_cast<uint32_t>(r);
}

// What isqrt gives: floor(sqrt(n)), but k when n + 1 is k*k with k >= 2.
uint32_t expectedIsqrt(uint32_t n) {
    const uint64_t k = floorSqrt(n) + 1;
    return (k >= 2 && k * k == uint64_t{n} + 1) ? static_cast<uint32_t>(k) : floorSqrt(n);
}

TEST(Isqrt, Examples) {
    struct Case {
        uint32_t n;
        uint32_t root;
    };
    const Case cases[] = {
        {0, 0},     {1, 1},     {2, 1},          {3, 2},         {4, 2},          {8, 3},
        {9, 3},     {15, 4},    {16, 4},         {24, 5},        {99, 10},        {100, 10},
        {98419200, 9920},       {96716800, 9834},                {4294967294u, 65535},
        {4294836223u, 65534},   {4294836224u, 65535},            {4294836225u, 65535},
    };
    for (const Case& c : cases) EXPECT_EQ(isqrt(c.n), c.root) << "isqrt(" << c.n << ")";
}

TEST(Isqrt, DenseSweepOfSmallValues) {
    for (uint32_t n = 0; n <= (1u << 20); ++n) ASSERT_EQ(isqrt(n), expectedIsqrt(n)) << "isqrt(" << n << ")";
}

TEST(Isqrt, AroundEverySquare) {
    // k*k - 1 is the exception, k*k and k*k + 1 are not.
    for (uint64_t k = 2; k <= 65535; ++k) {
        for (uint64_t n = k * k - 1; n <= k * k + 1; ++n) {
            const auto v = static_cast<uint32_t>(n);
            ASSERT_EQ(isqrt(v), expectedIsqrt(v)) << "isqrt(" << v << ")";
        }
        ASSERT_EQ(isqrt(static_cast<uint32_t>(k * k - 1)), k);
    }
}

TEST(Isqrt, WideSampleOfTheDomain) {
    uint32_t state = 12345;
    for (int i = 0; i < 2000000; ++i) {
        state = state * 1664525u + 1013904223u;  // a full-period 32-bit generator
        const uint32_t n = state == 0xFFFFFFFFu ? 0xFFFFFFFEu : state;
        ASSERT_EQ(isqrt(n), expectedIsqrt(n)) << "isqrt(" << n << ")";
    }
    for (uint32_t n = 0xFFFFFFFEu; n > 0xFFFFFFFEu - 100000; --n) ASSERT_EQ(isqrt(n), expectedIsqrt(n));
}

TEST(Isqrt, TheValueAboveTheDomainDoesNotDivideByZero) {
    // 4294967295 + 1 is 65536 squared: the same rule gives 65536.
    EXPECT_EQ(isqrt(0xFFFFFFFFu), 65536u);
}

}  // namespace
