// The WebAssembly side of the web page: the demo on the adapter model, run
// on its virtual clock, with the page deciding when time may move on.
//
// At every retrace the model reaches, the page is asked whether that frame
// is due yet by the wall clock. If it is, the demo runs on at once; if not,
// the picture now on the display is scanned out for the page and the module
// sleeps (unwound by Asyncify) until the page's next animation callback
// wakes it. Between callbacks nothing runs, so a hidden tab costs nothing.
//
// Everything the page, or any other view of the model, reads is exported as
// a plain function returning a number or a pointer into the module's memory.
#include <stdint.h>

#include "frontend/runner/demo_runner.h"
#include "platform/native/adapter.h"

// Provided by the page (web/imports.js).
extern "C" {
int webFrameDue(double retraces);  // whether the wall clock has reached this retrace
void webSleep();                   // the one import that suspends the module
void webFinished(int status);
}

namespace {

// The displayed picture as canvas pixels: bytes red, green, blue, 255.
uint32_t picture[64000];

void scanoutPicture() {
    static uint8_t indices[64000];
    uint32_t palette[256];
    vga::paletteRgb(palette);  // 0xFFRRGGBB
    for (uint32_t& c : palette) c = 0xFF000000 | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    vga::scanoutIndices(indices);
    for (int i = 0; i < 64000; ++i) picture[i] = palette[indices[i]];
}

void onFrameShown(void*, int64_t) {
    if (webFrameDue(static_cast<double>(vga::adapter.clock.framesShown))) return;
    scanoutPicture();
    webSleep();
}

}  // namespace

extern "C" {

// Runs the demo to its end; returns to the page at each sleep.
void webRun() {
    frontend::DemoHooks hooks;
    hooks.frameShown = onFrameShown;
    webFinished(frontend::runDemo(vga::ClockSource::virtualClock, hooks));
}

// A key went down, or the picture was tapped: the next key test finds it.
void webPressKey() { frontend::pressKey(); }

const uint32_t* webPicture() { return picture; }

// Passes finished so far (key tests made); retraces the display has had.
uint32_t webPasses() { return frontend::passesFinished(); }
double webRetraces() { return static_cast<double>(vga::adapter.clock.framesShown); }

// The model's state, for views that show it.
const uint32_t* webPlanes() { return vga::adapter.memory.words; }  // byte p of word a: plane p at a
const uint8_t* webDac() { return &vga::adapter.dac.entries[0][0]; }  // 256 x red, green, blue, 6 bits
const uint8_t* webSequencerRegisters() { return vga::adapter.sequencer.registers; }
const uint8_t* webCrtcRegisters() { return vga::adapter.crtc.registers; }
uint32_t webDisplayStart() { return vga::adapter.crtc.displayStart; }
const uint16_t* webTextCells() { return &vga::adapter.text.cells[0][0]; }  // 80 x 25, attribute << 8 | character
uint32_t webCursor() { return vga::adapter.text.cursorRow << 8 | vga::adapter.text.cursorColumn; }

}
