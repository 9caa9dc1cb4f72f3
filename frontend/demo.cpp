/*
 * Powers up the global adapter model, hangs the caller's hooks on it for one octaMain call and
 * clears them afterwards.
 */
#include "frontend/demo.h"

// app/main.cpp, built with main renamed.
int octaMain();

namespace frontend {

int runDemo(vga::ClockSource clock, void (*onRetrace)(void*), void (*poll)(void*), bool logging,
            void (*onLog)(void*)) {
    vga::reset(clock);
    vga::adapter.logging = logging;
    vga::adapter.onRetrace = onRetrace;
    vga::adapter.keyboard.poll = poll;
    vga::adapter.onLog = onLog;
    int result = octaMain();
    // Only the hooks are cleared; `logging` stays as set.
    vga::adapter.onRetrace = nullptr;
    vga::adapter.keyboard.poll = nullptr;
    vga::adapter.onLog = nullptr;
    return result;
}

}  // namespace frontend
