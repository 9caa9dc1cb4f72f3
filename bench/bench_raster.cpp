// fillTriangle on the adapter model: time per triangle and per pixel.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include "display/mode.h"
#include "platform/native/adapter.h"
#include "raster/triangle.h"

namespace {

struct Triangle {
    int16_t x1, y1, x2, y2, x3, y3;
};

void fill(const Triangle& t, uint16_t page) { fillTriangle(t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, 34, page); }

// The pixels of the screen the triangle covers, each counted once.
int64_t coveredPixels(const Triangle& t) {
    vga::reset();
    enterPlanarMode();
    fill(t, 0x0000);
    int64_t pixels = 0;
    for (uint16_t offset = 0; offset < 16000; ++offset)
        for (int plane = 0; plane < 4; ++plane) pixels += vga::planeByte(plane, offset) == 34;
    return pixels;
}

void fillTriangleBenchmark(benchmark::State& state, Triangle t) {
    const int64_t pixels = coveredPixels(t);
    vga::reset();
    enterPlanarMode();
    vga::adapter.logging = false;
    uint16_t page = 0x0000;
    for (auto _ : state) {
        fill(t, page);
        page ^= 0x4000;
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = static_cast<double>(pixels);
    state.counters["time/pixel"] = benchmark::Counter(static_cast<double>(pixels),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

// Face 0 of the solid at angles (0, 0, 0), about 2,700 pixels.
BENCHMARK_CAPTURE(fillTriangleBenchmark, face, Triangle{160, 33, 160, 100, 80, 100});
// A face of the second frame, with no horizontal edge: split in two.
BENCHMARK_CAPTURE(fillTriangleBenchmark, splitFace, Triangle{157, 164, 158, 97, 238, 100});
// The whole width and height of the screen, half its pixels.
BENCHMARK_CAPTURE(fillTriangleBenchmark, fullScreen, Triangle{0, 0, 319, 0, 160, 199});

}  // namespace
