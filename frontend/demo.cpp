#include "frontend/demo.h"

// app/main.cpp, built with main renamed.
int octaMain();

namespace frontend {

int runDemo(vga::ClockSource clock, void (*onRetrace)(void*), void (*poll)(void*), bool logging) {
    vga::reset(clock);
    vga::adapter.logging = logging;
    vga::adapter.onRetrace = onRetrace;
    vga::adapter.keyboard.poll = poll;
    int result = octaMain();
    vga::adapter.onRetrace = nullptr;
    vga::adapter.keyboard.poll = nullptr;
    return result;
}

}  // namespace frontend
