#include "web/module_view.h"

#include "frontend/runner/demo_runner.h"
#include "platform/native/adapter.h"

namespace {

// Canvas pixels: bytes red, green, blue, 255, which is 0xFFBBGGRR read as
// a little-endian word.
uint32_t toCanvas(uint32_t rgb) { return 0xFF000000 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF); }

uint32_t picture[64000];  // the displayed picture
uint32_t palette[256];    // the DAC, at the last call of webPalette

}  // namespace

namespace web {

void canvasColours(uint32_t out[256]) {
    vga::paletteRgb(out);
    for (int i = 0; i < 256; ++i) out[i] = toCanvas(out[i]);
}

void canvasPicture(uint32_t out[64000], uint16_t start) {
    static uint8_t indices[64000];
    uint32_t colours[256];
    canvasColours(colours);
    vga::scanoutIndices(indices, start);
    for (int i = 0; i < 64000; ++i) out[i] = colours[indices[i]];
}

void sleepWithPicture() {
    canvasPicture(picture, vga::adapter.crtc.displayStart);
    webSleep();
}

void pacedFrame(void*, int64_t) {
    if (webFrameDue(static_cast<double>(vga::adapter.clock.framesShown))) return;
    sleepWithPicture();
}

}  // namespace web

extern "C" {

// A key went down, or the picture was tapped: the next key test finds it.
void webPressKey() { frontend::pressKey(); }

// The picture on the display at the last sleep, as canvas pixels.
const uint32_t* webPicture() { return picture; }

// Passes finished so far (key tests made); retraces the display has had.
uint32_t webPasses() { return frontend::passesFinished(); }
double webRetraces() { return static_cast<double>(vga::adapter.clock.framesShown); }

// The model's state, for views that show it.
const uint32_t* webPlanes() { return vga::adapter.memory.words; }   // byte p of word a: plane p at a
const uint8_t* webDac() { return &vga::adapter.dac.entries[0][0]; }  // 256 x red, green, blue, 6 bits
// The DAC's 256 colours as the display shows them, as canvas pixels: the
// model's own 6-bit to 8-bit rule.
const uint32_t* webPalette() {
    web::canvasColours(palette);
    return palette;
}
uint32_t webDisplayStart() { return vga::adapter.crtc.displayStart; }  // as latched
uint32_t webPageBeingDrawn() { return frontend::pageBeingDrawn(); }
const uint16_t* webTextCells() { return &vga::adapter.text.cells[0][0]; }  // 80 x 25, attribute << 8 | character
uint32_t webCursor() { return vga::adapter.text.cursorRow << 8 | vga::adapter.text.cursorColumn; }

}
