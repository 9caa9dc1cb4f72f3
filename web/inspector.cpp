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
#include <stdio.h>

#include <string>

#include "frontend/runner/demo_runner.h"
#include "platform/native/adapter.h"
#include "platform/native/log.h"
#include "web/module_view.h"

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
    std::string figures;
    std::string span;
};

Inspector inspector;

void sleepHere(int32_t why) {
    inspector.stopped = why;
    web::sleepWithPicture();
}

void onFrameShown(void*, int64_t) {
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

void appendField(std::string& out, const char* name, uint32_t value) {
    char text[96];
    snprintf(text, sizeof text, "%s\"%s\":%u", out.size() > 1 ? "," : "", name, static_cast<unsigned>(value));
    out += text;
}

}  // namespace

extern "C" {

// Runs the demo for ever (keys don't end it here); returns to the page at
// each sleep.
void inspectorRun() {
    frontend::DemoHooks hooks;
    hooks.frameShown = onFrameShown;
    hooks.logged = onLog;
    frontend::runDemo(vga::ClockSource::virtualClock, hooks, true);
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

// The pass so far in figures, as the text of a JSON object: "portWrites",
// an object of the writes to each register that had any, by its name in
// the trace, then the counts of port reads, byte and word stores, BIOS
// calls, key checks, retraces, spans, faces drawn and square roots.
const char* inspectorFigures() {
    const vga::PassFigures f = vga::figuresOf(doneSoFar());
    // Every field of the figures is written below: one more and this fails.
    static_assert(sizeof f == sizeof(uint32_t) * (vga::registerCount + 9));
    std::string writes = "{";
    for (int r = 0; r < vga::registerCount; ++r)
        if (f.portWrites[r]) appendField(writes, vga::registerName(static_cast<vga::Register>(r)), f.portWrites[r]);
    std::string& out = inspector.figures;
    out = "{";
    appendField(out, "portReads", f.portReads);
    appendField(out, "byteStores", f.byteStores);
    appendField(out, "wordStores", f.wordStores);
    appendField(out, "biosCalls", f.biosCalls);
    appendField(out, "keyChecks", f.keyChecks);
    appendField(out, "retraces", f.retraces);
    appendField(out, "spans", f.spans);
    appendField(out, "facesDrawn", f.facesDrawn);
    appendField(out, "squareRoots", f.squareRoots);
    out += ",\"portWrites\":" + writes + "}}";
    return out.c_str();
}

// The last span written whole in this pass, as the text of a JSON object:
// its first pixel (y * 320 + x), pixels, page, colour and the Map Masks of
// its stores in order; "null" when there is none.
const char* inspectorLastSpan() {
    std::string& out = inspector.span;
    std::vector<vga::Span> spans = vga::findSpans(doneSoFar());
    if (spans.empty()) return (out = "null").c_str();
    const vga::Span& s = spans.back();
    out = "{";
    appendField(out, "firstPixel", s.firstPixel);
    appendField(out, "pixels", s.pixels);
    appendField(out, "page", s.offset & 0xC000u);
    appendField(out, "colour", s.colour);
    out += ",\"masks\":[";
    for (int i = 0; i < 3 && s.masks[i]; ++i) out += (i ? "," : "") + std::to_string(s.masks[i]);
    out += "]}";
    return out.c_str();
}

// The pass so far as the text trace that octa --trace writes.
const char* inspectorTrace() {
    inspector.trace = vga::traceHeader();
    vga::appendTrace(inspector.trace, inspector.pass, doneSoFar());
    return inspector.trace.c_str();
}

}
