// The WebAssembly side of the inspector page: the same demo on the same
// model as the demo page, with the access log on, and the means to stop it
// at the end of a pass, before a face or between two spans.
//
// The inspector only reads. Every access the program makes is logged; after
// each, the log is looked at and, when it is the point the page asked to
// stop at, the module sleeps there (unwound by Asyncify) with the model
// exactly as that access left it, until the page wakes it. The log holds the
// pass in progress, from the first access after the previous pass's key
// check; the key check that ends a pass is its last entry.
#include <stdint.h>

#include <string>

#include "display/mode.h"
#include "frontend/demo.h"
#include "platform/native/adapter.h"
#include "platform/native/log.h"

// Provided by the page (web/imports.js, the same three as the demo page's).
extern "C" {
int webFrameDue(double retraces);  // whether the page wants the next frame now
void webSleep();                   // suspends the module until the page wakes it
void webFinished(int status);
}

namespace {

using vga::Access;
using vga::adapter;

// Where to stop next; what the last stop was.
enum Stop : int32_t { frame, passEnd, faceStart, spanEnd };

struct Inspector {
    int32_t stopAt = frame;
    int32_t stopped = frame;
    uint32_t pass = 0;           // the pass the log holds
    bool passEnded = false;      // the log's last entry is a key check
    bool spanWritten = false;    // stepping by span: a store of a span made since the step began
    vga::SpanTracker tracker;
    std::string trace;
    uint32_t picture[64000];
    vga::PassFigures figures;
    // The last whole span: first pixel, pixels, page, colour, three masks.
    uint32_t span[7];
};

Inspector inspector;

void scanoutPicture() {
    static uint8_t indices[64000];
    uint32_t palette[256];
    vga::paletteRgb(palette);  // 0xFFRRGGBB to the canvas's bytes red, green, blue, 255
    for (uint32_t& c : palette) c = 0xFF000000 | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    vga::scanoutIndices(indices);
    for (int i = 0; i < 64000; ++i) inspector.picture[i] = palette[indices[i]];
}

void sleepHere(int32_t why) {
    inspector.stopped = why;
    scanoutPicture();
    webSleep();
}

void onRetrace(void*) {
    if (webFrameDue(static_cast<double>(adapter.clock.framesShown))) return;
    sleepHere(frame);
}

// After every entry of the log.
void onLog(void*) {
    Inspector& s = inspector;
    if (s.passEnded) {
        // The first access of the next pass: the log starts afresh with it.
        adapter.log.erase(adapter.log.begin(), adapter.log.end() - 1);
        s.passEnded = false;
        ++s.pass;
    }
    const Access& a = adapter.log.back();
    const bool wasOpen = s.tracker.open();
    const bool spanStarts = s.tracker.startsSpan(a);
    if (a.kind == Access::keyCheck) s.passEnded = true;
    // A span is whole at the first access that is not part of it: the next
    // span's first store (before it is made) or whatever comes after.
    const bool spanEnded = wasOpen && (spanStarts || !s.tracker.open());
    if (s.stopAt == spanEnd) {
        if (spanEnded && s.spanWritten) return sleepHere(spanEnd);
        if (s.tracker.open()) s.spanWritten = true;
    }
    if ((s.stopAt == faceStart && a.kind == Access::face) || (s.stopAt == passEnd && a.kind == Access::keyCheck))
        sleepHere(s.stopAt);
}

}  // namespace

extern "C" {

// Runs the demo for ever (keys don't end it here); returns to the page at
// each sleep.
void inspectorRun() {
    frontend::runDemo(vga::ClockSource::virtualClock, onRetrace, nullptr, true, onLog);
    webFinished(0);
}

// What the next wake-up runs to: 0 the next frame the page paces, 1 the end
// of the pass, 2 the start of the next face, 3 the end of the next span.
void inspectorStopAt(int32_t stop) {
    inspector.stopAt = stop;
    // Stopped inside a span, or at its first store, that span is the one
    // the step writes.
    inspector.spanWritten = inspector.tracker.open();
}
int32_t inspectorStopped() { return inspector.stopped; }

// The pass the log holds, and whether it is over (stopped at its key check).
uint32_t inspectorPass() { return inspector.pass; }
int32_t inspectorPassEnded() { return inspector.passEnded; }
double inspectorRetraces() { return static_cast<double>(adapter.clock.framesShown); }

const uint32_t* inspectorPicture() { return inspector.picture; }
const uint32_t* inspectorPlanes() { return adapter.memory.words; }  // byte p of word a: plane p at a
const uint8_t* inspectorDac() { return &adapter.dac.entries[0][0]; }
const uint8_t* inspectorSequencer() { return adapter.sequencer.registers; }
const uint8_t* inspectorCrtc() { return adapter.crtc.registers; }
uint32_t inspectorLatchedStart() { return adapter.crtc.displayStart; }
uint32_t inspectorBackPage() { return backPage; }
// Scan line of the beam, 0 to 448, with 0x10000 set during the retrace.
uint32_t inspectorBeam() { return vga::beamPosition() / vga::dotsPerLine | (vga::inRetrace() ? 0x10000u : 0u); }

// The accesses of this pass that the model has carried out: stopped at the
// end of a span, the log's last entry is the access that ended it (the next
// span's first store, say), which is not made yet.
// Elsewhere the whole log is done, and it is not copied.
const std::vector<Access>& doneSoFar() {
    if (inspector.stopped != spanEnd || adapter.log.empty()) return adapter.log;
    static std::vector<Access> done;
    done.assign(adapter.log.begin(), adapter.log.end() - 1);
    return done;
}

// The pass so far in figures: port writes by register (13 counts, in the
// order of vga::Register), then port reads, byte stores, word stores, BIOS
// calls, key checks, retraces, spans, faces drawn, square roots.
const uint32_t* inspectorFigures() {
    inspector.figures = vga::figuresOf(doneSoFar());
    return &inspector.figures.portWrites[0];
}

// The last span written whole in this pass: first pixel (y * 320 + x),
// pixels, page, colour and its Map Masks; pixels is 0xFFFF when there is
// none.
const uint32_t* inspectorLastSpan() {
    uint32_t* out = inspector.span;
    std::vector<vga::Span> spans = vga::findSpans(doneSoFar());
    if (spans.empty()) {
        out[1] = 0xFFFF;
        return out;
    }
    const vga::Span& s = spans.back();
    out[0] = s.firstPixel;
    out[1] = s.pixels;
    out[2] = s.offset & 0xC000u;
    out[3] = s.colour;
    for (int i = 0; i < 3; ++i) out[4 + i] = s.masks[i];
    return out;
}

// The pass so far as the text trace that octa --trace writes.
const char* inspectorTrace() {
    inspector.trace = vga::traceHeader();
    vga::appendTrace(inspector.trace, inspector.pass, doneSoFar());
    return inspector.trace.c_str();
}
uint32_t inspectorTraceLength() { return static_cast<uint32_t>(inspector.trace.size()); }

}
