#include "frontend/recorder.h"

#include <string.h>

#include "app/animation.h"
#include "frontend/demo.h"
#include "frontend/gif_writer.h"
#include "frontend/output_file.h"
#include "frontend/png_writer.h"
#include "frontend/signals.h"
#include "platform/native/adapter.h"


namespace frontend {

namespace {

// A display frame, 800 x 449 dots of the 25.175 MHz clock (70.086 Hz), as
// the nearest fraction of a second that APNG can carry in 16-bit numbers:
// 533/37356 s, 1.5e-8 from the true length (100/7009 s, 70.09 Hz, would be
// a second short in six hours).
constexpr uint16_t frameDelayNumerator = 533;
constexpr uint16_t frameDelayDenominator = 37356;

enum class Job : uint8_t { apng, gif, screenshot };

struct Recording {
    Job job;
    uint32_t first;       // the first frame wanted
    uint32_t last;        // the last frame wanted
    uint32_t count;       // frames in the animation
    uint32_t next;        // the next frame not yet taken
    bool failed;
    PngWriter* png;
    GifWriter* gif;
    uint32_t pixels[64000];
    uint8_t indices[64000];
    uint32_t palette[256];
};

Recording recording;

void take(uint32_t frame) {
    Recording& r = recording;
    switch (r.job) {
        case Job::apng:
            vga::scanoutRgb(r.pixels);
            if (!r.png->addFrame(r.pixels)) r.failed = true;
            break;
        case Job::gif:
            if (!gifKeepsFrame(frame, r.count)) break;
            vga::scanoutIndices(r.indices);
            vga::paletteRgb(r.palette);
            if (!r.gif->addFrame(r.indices, r.palette, gifDelay(frame, r.count))) r.failed = true;
            break;
        case Job::screenshot:
            vga::scanoutIndices(r.indices);
            vga::paletteRgb(r.palette);
            if (!r.png->writeIndexed(r.indices, r.palette)) r.failed = true;
            break;
    }
}

// At each retrace: the pending-key checks so far count the passes done, and
// the page taken over now is the one drawn in the pass before this one.
void onRetrace(void*) {
    Recording& r = recording;
    uint32_t checks = vga::adapter.keyboard.checks;
    if (checks == 0 || r.next > r.last) return;
    uint32_t frame = checks - 1;
    if (frame < r.next) return;
    r.next = frame + 1;
    if (frame >= r.first) take(frame);
    if (frame >= r.last || r.failed) vga::adapter.keyboard.pending = true;
}

void checkSignal(void*) {
    if (caughtSignal()) vga::adapter.keyboard.pending = true;
}

void removeOutputAtOnce() { removeTemporaryOutput(); }

int run(const std::string& path, Job job, uint32_t first, uint32_t last, std::string& error) {
    static OutputFile out;
    static PngWriter png(out);
    static GifWriter gif(out);
    if (!out.create(path, error)) return 2;
    setEmergencyAction(removeOutputAtOnce);

    Recording& r = recording;
    r.job = job;
    r.first = first;
    r.last = last;
    r.count = last - first + 1;
    r.next = 0;
    r.failed = false;
    r.png = &png;
    r.gif = &gif;
    if (job == Job::apng && !png.beginAnimation(r.count, frameDelayNumerator, frameDelayDenominator))
        r.failed = true;

    if (!r.failed) runDemo(vga::ClockSource::virtualClock, onRetrace, checkSignal);

    if (int signal = caughtSignal()) {
        out.discard();
        setEmergencyAction(nullptr);
        return 128 + signal;
    }
    bool complete = !r.failed && r.next > r.last;
    if (complete && job == Job::apng) complete = png.endAnimation();
    if (complete && job == Job::gif) complete = gif.finish();
    bool committed = false;
    if (complete) {
        committed = out.commit(error);
    } else {
        error = "cannot write " + path + (out.failed() ? std::string(": ") + strerror(out.errorNumber()) : "");
        out.discard();
    }
    setEmergencyAction(nullptr);
    return committed ? 0 : 2;
}

bool sameState(const AnimationState& a, const AnimationState& b) {
    return a.x == b.x && a.y == b.y && a.ax == b.ax && a.ay == b.ay && a.az == b.az && a.size == b.size &&
           a.bank == b.bank && a.dx == b.dx && a.dy == b.dy && a.dax == b.dax && a.day == b.day &&
           a.daz == b.daz;
}

// The first pass that draws the same picture as `pass`. A pass repaints the
// whole page (the background, then the solid) from the animation state of
// that pass alone, over a palette set once, and each state follows from the
// one before alone; so the states run, after `start` passes, into a cycle of
// `period`, found here by Brent's method. The period is taken even so that
// the pass drawn into is the same page too.
uint32_t firstPassLike(uint32_t pass) {
    // The period: the step at which a state comes back to the one kept at
    // the last power of two.
    AnimationState kept = initialAnimation, runner = initialAnimation;
    advanceAnimation(runner);
    uint64_t period = 1, power = 1, steps = 1;
    while (!sameState(kept, runner)) {
        // No cycle before `pass`: drawing every pass is no slower than this.
        if (steps >= pass) return pass;
        if (period == power) {
            kept = runner;
            power *= 2;
            period = 0;
        }
        advanceAnimation(runner);
        ++period;
        ++steps;
    }
    // The start: the first pass whose state comes back `period` passes on.
    AnimationState early = initialAnimation, late = initialAnimation;
    for (uint64_t i = 0; i < period; ++i) advanceAnimation(late);
    uint64_t start = 0;
    while (!sameState(early, late)) {
        advanceAnimation(early);
        advanceAnimation(late);
        ++start;
    }
    if (pass < start) return pass;
    if (period % 2) period *= 2;
    return uint32_t(start + (pass - start) % period);
}

}  // namespace

int recordAnimation(const std::string& path, FileFormat format, uint32_t frames, std::string& error) {
    return run(path, format == FileFormat::gif ? Job::gif : Job::apng, 0, frames - 1, error);
}

int recordScreenshot(const std::string& path, uint32_t frame, std::string& error) {
    uint32_t pass = firstPassLike(frame);
    return run(path, Job::screenshot, pass, pass, error);
}

}  // namespace frontend
