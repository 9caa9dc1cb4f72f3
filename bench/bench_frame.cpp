// The cost of one frame on the adapter model, part by part, beside a floor
// measured in the same binary.
//
// The parts are those of one pass of the frame loop: the background, the
// solid (transform, shading and its faces) and the scanout a front end makes
// at each retrace; the whole frame is the three together, without the
// retrace wait. The floor is the least any native front end of a 320x200
// indexed picture has to do per frame: fill a 64,000-byte page and turn
// 64,000 indices into RGBA through a 256-entry table. bench/run reports the
// whole frame against the sum of the two.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "app/animation.h"
#include "display/mode.h"
#include "display/palette.h"
#include "model/octahedron.h"
#include "platform/native/adapter.h"

namespace {

constexpr size_t pagePixels = 64000;

void startPlanar() {
    vga::reset();
    enterPlanarMode();
    setupPalette();
    vga::adapter.logging = false;
    backPage = 0x0000;
}

// The animation goes through its whole cycle of 360 passes, so the solid is
// timed over every orientation the demo shows, not one lucky one.
struct Animation {
    Octahedron solid{solidRadius};
    AnimationState state = initialAnimation;

    void draw() { solid.draw(state.ax, state.ay, state.az, state.x, state.y, state.bank); }
    void advance() {
        advanceAnimation(state);
        backPage ^= pageSize;
    }
};

void setPixelCounter(benchmark::State& state) {
    state.counters["time/pixel"] = benchmark::Counter(
        static_cast<double>(pagePixels), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void background(benchmark::State& state) {
    startPlanar();
    for (auto _ : state) {
        drawBackground(backPage, 128);
        backPage ^= pageSize;
        benchmark::ClobberMemory();
    }
    setPixelCounter(state);
}
BENCHMARK(background);

void solid(benchmark::State& state) {
    startPlanar();
    Animation animation;
    for (auto _ : state) {
        animation.draw();
        animation.advance();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(solid);

void scanoutRgb(benchmark::State& state) {
    startPlanar();
    Animation animation;
    drawBackground(backPage, 128);
    animation.draw();
    showPage(backPage);
    vga::advanceTo(vga::adapter.clock.now + vga::dotsPerFrame);  // past a retrace: the page is shown
    std::vector<uint32_t> out(pagePixels);
    for (auto _ : state) {
        vga::scanoutRgb(out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setPixelCounter(state);
}
BENCHMARK(scanoutRgb);

// Background, solid and scanout, as one pass of the loop and the front end's
// work at the retrace that follows it.
void frame(benchmark::State& state) {
    startPlanar();
    Animation animation;
    std::vector<uint32_t> out(pagePixels);
    for (auto _ : state) {
        showPage(backPage ^ pageSize);
        drawBackground(backPage, 128);
        animation.draw();
        animation.advance();
        vga::scanoutRgb(out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setPixelCounter(state);
}
BENCHMARK(frame);

// Floor, part one: a 64,000-byte page filled.
void floorFill(benchmark::State& state) {
    std::vector<uint8_t> page(pagePixels);
    uint8_t colour = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(page.data());
        memset(page.data(), colour++, page.size());
        benchmark::ClobberMemory();
    }
    setPixelCounter(state);
}
BENCHMARK(floorFill);

// Floor, part two: 64,000 indices through a 256-entry table into RGBA. The
// indices are a gradient with a triangle in it, like a frame of the demo,
// so the table look-ups are neither all equal nor random.
void floorPalette(benchmark::State& state) {
    std::vector<uint8_t> indices(pagePixels);
    for (size_t i = 0; i < pagePixels; ++i) {
        size_t x = i % 320, y = i / 320;
        indices[i] = static_cast<uint8_t>(x > y && x < 320 - y ? 34 : 178 - y / 4);
    }
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) table[i] = 0xFF000000u | i * 0x010101u;
    std::vector<uint32_t> out(pagePixels);
    for (auto _ : state) {
        benchmark::DoNotOptimize(table);
        const uint8_t* in = indices.data();
        uint32_t* o = out.data();
        for (size_t i = 0; i < pagePixels; ++i) o[i] = table[in[i]];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setPixelCounter(state);
}
BENCHMARK(floorPalette);

}  // namespace
