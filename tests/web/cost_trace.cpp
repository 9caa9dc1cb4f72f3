// Writes the trace of the demo's first N passes, as octa --trace writes it,
// but run on the cost clock (platform/native/cost_clock.cpp) that the
// inspector page runs on: the native side of the inspector's tests, whose
// status reads are those of a CPU of the cost clock's speed.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "frontend/runner/demo_runner.h"
#include "platform/native/log.h"

static uint32_t wanted;
static uint32_t pass;
static std::string text;

// As octa --trace does: at each key check a pass ends and goes out.
static void onKeyCheck(void*) {
    vga::Adapter& a = vga::adapter;
    if (!a.logging) return;
    if (pass + 1 == wanted) frontend::pressKey();
    a.log.back().value = a.keyboard.pending;
    vga::appendTrace(text, pass++, a.log);
    a.log.clear();
    if (pass == wanted) a.logging = false;
}

int main(int argc, char** argv) {
    if (argc != 2 || (wanted = uint32_t(atoi(argv[1]))) == 0) {
        fprintf(stderr, "usage: octa_cost_trace N\n");
        return 2;
    }
    text = vga::traceHeader();
    frontend::DemoHooks hooks;
    hooks.keyCheck = onKeyCheck;
    frontend::runDemo(vga::ClockSource::costClock, hooks, true);
    return fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
