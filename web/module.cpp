// The WebAssembly side of the demo page: the demo on the adapter model, run
// on its virtual clock, paced by the page (module_view.h).
#include "frontend/runner/demo_runner.h"
#include "web/module_view.h"

extern "C" {

// Runs the demo to its end; returns to the page at each sleep.
void webRun() {
    frontend::DemoHooks hooks;
    hooks.frameShown = web::pacedFrame;
    webFinished(frontend::runDemo(vga::ClockSource::virtualClock, hooks));
}

}
