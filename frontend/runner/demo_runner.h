// The demo run on the adapter model: what every front end builds on, the
// web page's too.
//
// The system's entry (app/main.cpp, built as octaMain) runs on the model
// with the front end's hooks attached. A front end learns from the runner
// when a frame is shown and which pass drew it, and asks it to press a key;
// it never looks inside the frame loop, and leaves the keyboard to the
// runner (the trace reads a check's answer only to log it).
#pragma once

#include <stdint.h>

#include "platform/native/adapter.h"

namespace frontend {

// What a frame shown before any pass of the loop has ended counts as: the
// page the mode set cleared, or whatever the start-up left on the display.
constexpr int64_t noPass = -1;

struct DemoHooks {
    // The display took a page over at a retrace (once for each advance of
    // the beam that took one over). `pass` is the pass of the frame loop
    // that drew the page now shown, counting from 0, or noPass. Every pass
    // draws the page it hands over in the next pass, so a frame shows the
    // pass before the one running; several frames can show the same pass.
    void (*frameShown)(void* context, int64_t pass) = nullptr;
    // At every pending-key check, before it is answered: the moment to look
    // at the front end's own keys and events.
    void (*keyCheck)(void* context) = nullptr;
    // While logging, after each entry of the access log.
    void (*logged)(void* context) = nullptr;
    void* context = nullptr;
};

// Powers the model up on `clock`, with the access log on if `logging`,
// runs the demo with `hooks` attached until it ends, and detaches them.
// Returns the demo's result. A stop asked for (frontend/runner/stop.h)
// presses the key at the next check.
int runDemo(vga::ClockSource clock, const DemoHooks& hooks, bool logging = false);

// A key is pressed: the next pending-key check finds it, and the loop ends
// after the pass it is in.
void pressKey();

// Passes of the frame loop finished so far.
uint32_t passesFinished();

// The page the loop is drawing into now (0x0000 or 0x4000).
uint16_t pageBeingDrawn();

// The first pass that draws the same picture as `pass`: the animation runs
// into a cycle, so a pass far into the run looks like one near its start.
// Running to the pass returned shows what running to `pass` would.
uint32_t firstPassLike(uint32_t pass);

}  // namespace frontend
