// What the demo runner tells its front ends, against the frame loop's own
// variables: the runner reads it from the model, the test from the loop.
#include <gtest/gtest.h>

#include <stdint.h>

#include "display/mode.h"
#include "frontend/runner/demo_runner.h"
#include "platform/native/adapter.h"

namespace {

struct Watch {
    uint32_t checks = 0;
    uint32_t retraces = 0;
    uint32_t entries = 0;
    uint32_t wrong = 0;
};

// The page the loop draws into, by its own variable.
void compare(Watch& w) {
    if (frontend::pageBeingDrawn() != backPage) ++w.wrong;
}

}  // namespace

TEST(Runner, ThePageBeingDrawnIsTheLoopsOwnAtEveryRetraceKeyCheckAndAccess) {
    for (vga::ClockSource clock : {vga::ClockSource::virtualClock, vga::ClockSource::costClock}) {
        static Watch w;
        w = Watch{};
        backPage = 0x0000;
        frontend::DemoHooks hooks;
        hooks.frameShown = [](void*, int64_t) {
            ++w.retraces;
            compare(w);
        };
        hooks.keyCheck = [](void*) {
            ++w.checks;
            compare(w);
            if (w.checks == 41) frontend::pressKey();
        };
        hooks.logged = [](void*) {
            ++w.entries;
            compare(w);
        };
        EXPECT_EQ(frontend::runDemo(clock, hooks, true), 35);
        EXPECT_EQ(w.checks, 41u);
        EXPECT_GT(w.retraces, 40u);
        EXPECT_GT(w.entries, 40u * 1000);
        EXPECT_EQ(w.wrong, 0u) << "clock " << int(clock);
    }
}
