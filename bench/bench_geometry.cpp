// The cost of one rotation and of one integer square root.
#include <stdint.h>

#include <benchmark/benchmark.h>

#include "geometry/fixed.h"

namespace {

// One rotateZ per iteration, over all angles, of a vertex of the size the
// solid model turns.
void rotation(benchmark::State& state) {
    Point3D p(80, -37, 21);
    int16_t angle = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(rotateZ(p, angle));
        angle = static_cast<int16_t>(angle == 359 ? 0 : angle + 1);
    }
}
BENCHMARK(rotation);

// One isqrt per iteration, of values around 10^8, the size of the squared
// face normals whose roots the solid model takes.
void squareRoot(benchmark::State& state) {
    uint32_t n = 96716800;
    for (auto _ : state) {
        benchmark::DoNotOptimize(isqrt(n));
        n += 7919;
        if (n > 130000000) n = 90000000;
    }
}
BENCHMARK(squareRoot);

}  // namespace
