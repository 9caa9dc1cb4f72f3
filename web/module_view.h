// What both of the page's modules share: the pacing by the page, and the
// model's state for the page to read.
//
// The page decides when time may move on. At every frame the model's
// display shows, the page is asked whether that frame is due yet by the
// wall clock. If it is, the demo runs on at once; if not, the picture now
// on the display is scanned out for the page and the module sleeps
// (unwound by Asyncify) until the page's next animation callback wakes it.
// Between callbacks nothing runs, so a hidden tab costs nothing.
//
// The state is exported as plain functions returning a number or a pointer
// into the module's memory (module_view.cpp); web/runner.js and the pages'
// scripts read them.
#pragma once

#include <stdint.h>

// Provided by the page (web/imports.js).
extern "C" {
int webFrameDue(double retraces);  // whether the wall clock has reached this retrace
void webSleep();                   // the one import that suspends the module
void webFinished(int status);
}

namespace web {

// A frame-shown hook: sleeps with the picture scanned out unless the page
// wants the frame now.
void pacedFrame(void* context, int64_t pass);

// Scans the displayed picture out for the page and sleeps until woken.
void sleepWithPicture();

// The picture the display would show from the start address `start`, as
// canvas pixels.
void canvasPicture(uint32_t out[64000], uint16_t start);

// The DAC's 256 colours as canvas pixels (bytes red, green, blue, 255),
// by the model's own 6-bit to 8-bit rule.
void canvasColours(uint32_t out[256]);

}  // namespace web
