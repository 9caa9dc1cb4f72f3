#include "frontend/runner/demo_runner.h"

#include "app/animation.h"
#include "display/mode.h"
#include "frontend/runner/stop.h"

// app/main.cpp, built with main renamed.
int octaMain();

namespace frontend {

namespace {

DemoHooks attached;
// The start address the CRT Controller's registers held at the last
// pending-key check (at power-up until the first).
uint16_t startAtLastCheck = 0;

void onRetrace(void*) {
    if (!attached.frameShown) return;
    const uint32_t finished = vga::adapter.keyboard.checks;
    attached.frameShown(attached.context, finished == 0 ? noPass : int64_t(finished) - 1);
}

void onKeyCheck(void*) {
    startAtLastCheck = vga::startAddressRegisters();
    if (attached.keyCheck) attached.keyCheck(attached.context);
    if (stopRequested()) pressKey();
}

// The key check is logged before it is polled: from its entry on, the pass
// has ended.
void onLog(void*) {
    if (vga::adapter.log.back().kind == vga::Access::keyCheck) startAtLastCheck = vga::startAddressRegisters();
    attached.logged(attached.context);
}

}  // namespace

int runDemo(vga::ClockSource clock, const DemoHooks& hooks, bool logging) {
    vga::reset(clock);
    startAtLastCheck = vga::startAddressRegisters();
    attached = hooks;
    vga::adapter.logging = logging;
    vga::adapter.onRetrace = onRetrace;
    vga::adapter.keyboard.poll = onKeyCheck;
    vga::adapter.onLog = hooks.logged ? onLog : nullptr;
    int result = octaMain();
    vga::adapter.onRetrace = nullptr;
    vga::adapter.keyboard.poll = nullptr;
    vga::adapter.onLog = nullptr;
    attached = {};
    return result;
}

void pressKey() { vga::adapter.keyboard.pending = true; }

uint32_t passesFinished() { return vga::adapter.keyboard.checks; }

// Read from the display's registers: each pass asks for the page it drew
// last to be shown, then draws into the other one; from its key check on,
// until the next pass asks, the page it will draw into is the one the
// registers name. The pages alternate, so a start address other than the
// one at the last check is the next pass's request.
uint16_t pageBeingDrawn() {
    const uint16_t start = vga::startAddressRegisters();
    return start == startAtLastCheck ? start : static_cast<uint16_t>(start ^ pageSize);
}

// A pass repaints the whole page (the background, then the solid) from the
// animation state of that pass alone, over a palette set once, and each
// state follows from the one before alone; so the states run, after `start`
// passes, into a cycle of `period`, found here by Brent's method. The
// period is taken even so that the pass drawn into is the same page too.
uint32_t firstPassLike(uint32_t pass) {
    // The period: the step at which a state comes back to the one kept at
    // the last power of two.
    AnimationState kept = initialAnimation, runner = initialAnimation;
    advanceAnimation(runner);
    uint64_t period = 1, power = 1, steps = 1;
    while (kept != runner) {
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
    while (early != late) {
        advanceAnimation(early);
        advanceAnimation(late);
        ++start;
    }
    if (pass < start) return pass;
    if (period % 2) period *= 2;
    return uint32_t(start + (pass - start) % period);
}

}  // namespace frontend
