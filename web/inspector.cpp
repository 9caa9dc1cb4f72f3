// The WebAssembly side of the inspector page: the same demo on the same
// model as the demo page, with the access log on, run on the cost clock
// (platform/native/cost_clock.cpp): time moves with every access by what
// it costs a CPU of about a 386's speed, so the beam is where it would be
// while the program draws, not only while it polls. And the means to stop it
// at the end of a pass, before a face, after a span, and at the two moments
// of a page flip: the start address written, and taken over.
//
// The inspector only reads. Every access the program makes is logged, and
// after each entry the log is looked at; when it is the point the page
// asked to stop at, the module sleeps there (unwound by Asyncify) until the
// page wakes it. The log holds the pass in progress, from the first access
// after the previous pass's key check, which ends a pass; the pass before
// is kept whole beside it, for the figures while the demo plays.
//
// A stop shows one moment: the accesses carried out so far, and the model
// as they left it. The model makes a log entry before it carries out a
// port write or a store and after a port read or a retrace, so an entry of
// the first kind at a stop is not shown. A span is known to be whole only
// at the first access that is not part of it, and the next span's Map Mask
// write may already have been carried out by then; a span stop shows the
// accesses up to the span's last store, and the Sequencer as it was then,
// kept just before that write (the only unit those writes change).
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "display/vga.h"
#include "frontend/runner/demo_runner.h"
#include "frontend/runner/solid_probe.h"
#include "platform/native/adapter.h"
#include "platform/native/log.h"
#include "web/module_view.h"

namespace {

using vga::Access;
using vga::adapter;
using vga::Register;

// Where to stop next (frame to flip); what the last stop was (frame to
// startTaken: flip stops at whichever of its two moments comes first).
enum Stop : int32_t { frame, passEnd, faceStart, spanEnd, flip, startWritten = flip, startTaken };

// A moment of the flip: when it happened, in dots since power-on, and the
// start address it concerned.
struct Moment {
    bool seen = false;
    uint64_t dot = 0;
    uint16_t start = 0;
};

struct Inspector {
    int32_t stopAt = frame;
    int32_t stopped = frame;
    uint32_t pass = 0;           // the pass the log holds
    bool passEnded = false;      // the log's last entry is a key check
    bool spanWritten = false;    // stepping by span: a store of a span made since the step began
    vga::SpanTracker tracker;
    size_t spanLastStore = 0;      // the open span's last store, in the log
    bool maskAfterStore = false;   // a Map Mask write came since then
    uint8_t sequencerThen[sizeof adapter.sequencer.registers];  // the Sequencer just before the first
    bool startWriting = false;     // the last access wrote the start address
    Moment written, taken;
    std::vector<Access> lastPass;  // the pass before the log's, whole
    // What the stop shows: the log's first `shown` entries, and the Sequencer.
    size_t shown = 0;
    const uint8_t* sequencer = adapter.sequencer.registers;
    std::string text;  // the last text handed to the page
    uint32_t pictures[2 * 64000 + 8 * 16000];
    uint8_t pagesStored = 3;       // bit k: page k stored into since its picture was made
    uint8_t planesStored = 3;      // the same for the planes' pictures
    uint8_t picturesChanged = 0;   // what the last call made anew (inspectorPicturesChanged)
    uint32_t picturesColours[256]; // the DAC the pictures were made through
};

Inspector inspector;

void sleepHere(int32_t why, size_t shown, const uint8_t* sequencer = adapter.sequencer.registers) {
    inspector.stopped = why;
    inspector.shown = shown;
    inspector.sequencer = sequencer;
    // The screen is one of the two pages, whose pictures the page makes
    // (inspectorPictures): no picture of its own.
    webSleep();
}

void onFrameShown(void*, int64_t) {
    if (webFrameDue(static_cast<double>(adapter.clock.framesShown))) return;
    sleepHere(frame, adapter.log.size());
}

// Whether the model has carried out what the entry records when the entry
// is made: a port write, a store or a mode set comes after.
bool doneWhenLogged(const Access& a) {
    return !isPortWrite(a) && a.kind != Access::videoByte && a.kind != Access::videoWord &&
           a.kind != Access::biosMode;
}

// After every entry of the log.
void onLog(void*) {
    Inspector& s = inspector;
    if (s.passEnded) {
        // The first access of the next pass: the pass before is kept, and
        // the log starts afresh with this access.
        s.lastPass.swap(adapter.log);
        adapter.log.assign(1, s.lastPass.back());
        s.lastPass.pop_back();
        s.passEnded = false;
        s.maskAfterStore = false;
        ++s.pass;
    }
    const size_t at = adapter.log.size() - 1;
    const Access& a = adapter.log.back();
    const size_t through = doneWhenLogged(a) ? at + 1 : at;

    // The flip: the start address written, then taken over at a retrace.
    const bool startWrite =
        isPortWrite(a) && (a.reached == Register::startAddressHigh || a.reached == Register::startAddressLow);
    if (s.startWriting && !startWrite) {
        s.startWriting = false;
        s.written.start = vga::startAddressRegisters();
        if (s.stopAt == flip) sleepHere(startWritten, through);
    }
    if (startWrite) {
        s.written.seen = true;
        s.written.dot = adapter.clock.now;
        s.startWriting = true;
    }
    if (a.kind == Access::retrace) {
        // The advance that logs it may have gone on past the latch point.
        const uint32_t since = (vga::beamPosition() + vga::dotsPerFrame - vga::latchDot()) % vga::dotsPerFrame;
        s.taken = {true, adapter.clock.now - since, a.address};
        if (s.stopAt == flip) sleepHere(startTaken, through);
    }

    // A span is whole at the first access that is not part of it: the next
    // span's first store (before it is made) or whatever comes after.
    const bool wasOpen = s.tracker.open();
    const bool spanStarts = s.tracker.startsSpan(a);
    const bool spanEnded = wasOpen && (spanStarts || !s.tracker.open());
    if (s.stopAt == spanEnd && spanEnded && s.spanWritten) {
        sleepHere(spanEnd, s.spanLastStore + 1, s.maskAfterStore ? s.sequencerThen : adapter.sequencer.registers);
    }
    if (s.tracker.open() && a.kind == Access::videoByte) {
        s.spanLastStore = at;
        s.maskAfterStore = false;
    } else if (s.tracker.open() && vga::isMapMaskWrite(a) && !s.maskAfterStore) {
        s.maskAfterStore = true;
        memcpy(s.sequencerThen, adapter.sequencer.registers, sizeof s.sequencerThen);
    }
    if (s.stopAt == spanEnd && s.tracker.open()) s.spanWritten = true;

    // The pages whose pictures are out of date: a store into one, a mode
    // set into both.
    if (a.kind == Access::videoByte || a.kind == Access::videoWord) s.pagesStored |= a.address & 0x4000 ? 2 : 1;
    if (a.kind == Access::biosMode) s.pagesStored = 3;

    if (a.kind == Access::keyCheck) s.passEnded = true;
    if ((s.stopAt == faceStart && a.kind == Access::face) || (s.stopAt == passEnd && a.kind == Access::keyCheck))
        sleepHere(s.stopAt, through);
}

// The accesses a stop shows: the pass so far up to the moment of the stop.
std::vector<Access> shownSoFar() {
    const size_t n = inspector.shown < adapter.log.size() ? inspector.shown : adapter.log.size();
    return std::vector<Access>(adapter.log.begin(), adapter.log.begin() + static_cast<std::ptrdiff_t>(n));
}

// The pass `which` names: 0 what the stop shows, 1 the last complete pass
// (the log's own at the end of a pass). Sets `pass` to its number, -1 when
// there is none yet.
std::vector<Access> passNamed(int32_t which, int64_t& pass) {
    pass = inspector.pass;
    if (which == 0) return shownSoFar();
    if (inspector.passEnded) return adapter.log;
    pass = static_cast<int64_t>(inspector.pass) - 1;
    return inspector.lastPass;
}

// JSON, written by hand: a field "name":value, after a comma unless it is
// the first of its object.
void field(std::string& out, const char* name, int64_t value) {
    char text[96];
    const char last = out.empty() ? '{' : out.back();
    snprintf(text, sizeof text, "%s\"%s\":%lld", last == '{' || last == '[' ? "" : ",", name,
             static_cast<long long>(value));
    out += text;
}
void field(std::string& out, const char* name, const char* value) {
    const char last = out.empty() ? '{' : out.back();
    out += last == '{' || last == '[' ? "\"" : ",\"";
    out += name;
    out += "\":\"";
    out += value;
    out += '"';
}

// One row of the register table: the register's name from the trace, its
// unit and index, its value and what that value means here.
void registerRow(std::string& out, Register r, const char* unit, uint8_t index, uint8_t value,
                 const std::string& meaning) {
    out += out.back() == '[' ? "{" : ",{";
    field(out, "name", vga::registerName(r));
    field(out, "unit", unit);
    field(out, "index", index);
    field(out, "value", value);
    field(out, "meaning", meaning.c_str());
    out += '}';
}

// {"frame":f,"line":l,"dot":d} (d within the frame) of a dot since power-on, with the start address of
// a moment of the flip.
void momentField(std::string& out, const char* name, const Moment& m) {
    out += ",\"";
    out += name;
    out += "\":";
    if (!m.seen) {
        out += "null";
        return;
    }
    std::string o = "{";
    field(o, "frame", static_cast<int64_t>(m.dot / vga::dotsPerFrame));
    field(o, "line", static_cast<int64_t>(m.dot % vga::dotsPerFrame / vga::dotsPerLine));
    field(o, "dot", static_cast<int64_t>(m.dot % vga::dotsPerFrame));
    field(o, "start", m.start);
    out += o + "}";
}

// The banks (bit b: bank b) of the colours a pass gave its faces and its
// word stores (the background).
void bankFields(std::string& out, const std::vector<Access>& log) {
    int faces = 0, words = 0;
    for (const Access& a : log) {
        if (a.kind == Access::face) faces |= 1 << (a.value >> 6 & 3);
        if (a.kind == Access::videoWord) words |= 1 << (a.value >> 6 & 3) | 1 << (a.value >> 14 & 3);
    }
    field(out, "faceBanks", faces);
    field(out, "wordStoreBanks", words);
}

// [a,b,...] of `n` numbers.
template <typename T>
void list(std::string& out, const char* name, const T* values, int n) {
    out += out.back() == '{' ? "\"" : ",\"";
    out += name;
    out += "\":[";
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string(values[i]);
    out += ']';
}

// [[x,y,z],...] of the vertices.
void vertices(std::string& out, const char* name, const frontend::SolidVertex* v, int n) {
    out += ",\"";
    out += name;
    out += "\":[";
    for (int i = 0; i < n; ++i)
        out += (i ? ",[" : "[") + std::to_string(v[i].x) + "," + std::to_string(v[i].y) + "," + std::to_string(v[i].z) + "]";
    out += ']';
}

// The store that last painted pixel `pixel` (y * 320 + x) of `page` in
// `log`, by its index; -1 when none did.
std::ptrdiff_t lastStoreAt(const std::vector<Access>& log, uint16_t page, uint16_t pixel) {
    const uint16_t offset = static_cast<uint16_t>(page + pixel / 4);
    const uint8_t plane = static_cast<uint8_t>(1u << (pixel % 4));
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(log.size()) - 1; i >= 0; --i) {
        const Access& a = log[static_cast<size_t>(i)];
        if (!(a.planes & plane)) continue;
        if ((a.kind == Access::videoByte && a.address == offset) ||
            (a.kind == Access::videoWord && (a.address == offset || static_cast<uint16_t>(a.address + 1) == offset)))
            return i;
    }
    return -1;
}

}  // namespace

extern "C" {

// Runs the demo for ever (keys don't end it here); returns to the page at
// each sleep.
void inspectorRun() {
    frontend::DemoHooks hooks;
    hooks.frameShown = onFrameShown;
    hooks.logged = onLog;
    frontend::watchSolid();
    frontend::runDemo(vga::ClockSource::costClock, hooks, true);
    webFinished(0);
}

// What the next wake-up runs to: 0 the next frame the page paces, 1 the end
// of the pass, 2 the start of the next face, 3 the end of the next span, 4
// the next moment of the flip (the start address written, or taken over).
void inspectorStopAt(int32_t stop) {
    inspector.stopAt = stop;
    // Stopped inside a span, or at its first store, that span is the one
    // the step writes.
    inspector.spanWritten = inspector.tracker.open();
}
// What the last stop was: 0 to 3 as above, 4 the start address written,
// 5 the start address taken over.
int32_t inspectorStopped() { return inspector.stopped; }

// The pass the log holds, and whether it is over (stopped at its key check).
uint32_t inspectorPass() { return inspector.pass; }
int32_t inspectorPassEnded() { return inspector.passEnded; }

// A pass in figures (`which`: 0 what the stop shows, 1 the last complete
// pass), as the text of a JSON object: "pass", "portWrites", an object of
// the writes to each register that had any, by its name in the trace, the
// counts of port reads, byte and word stores, BIOS calls, key checks,
// retraces, spans, faces drawn and square roots, and the banks of the
// faces' and word stores' colours.
const char* inspectorFigures(int32_t which) {
    int64_t pass;
    const std::vector<Access> log = passNamed(which, pass);
    const vga::PassFigures f = vga::figuresOf(log);
    // Every field of the figures is written below: one more and this fails.
    static_assert(sizeof f == sizeof(uint32_t) * (vga::registerCount + 9));
    std::string writes = "{";
    for (int r = 0; r < vga::registerCount; ++r)
        if (f.portWrites[r]) field(writes, vga::registerName(static_cast<Register>(r)), f.portWrites[r]);
    std::string& out = inspector.text;
    out = "{";
    field(out, "pass", pass);
    field(out, "portReads", f.portReads);
    field(out, "byteStores", f.byteStores);
    field(out, "wordStores", f.wordStores);
    field(out, "biosCalls", f.biosCalls);
    field(out, "keyChecks", f.keyChecks);
    field(out, "retraces", f.retraces);
    field(out, "spans", f.spans);
    field(out, "facesDrawn", f.facesDrawn);
    field(out, "squareRoots", f.squareRoots);
    bankFields(out, log);
    out += ",\"portWrites\":" + writes + "}}";
    return out.c_str();
}

// The last span written whole that the stop shows, as the text of a JSON
// object: its first pixel (y * 320 + x), pixels, page, colour, the Map
// Masks of its stores in order, their planes in words and the bytes stored
// under each; "null" when there is none.
const char* inspectorLastSpan() {
    std::string& out = inspector.text;
    const std::vector<Access> log = shownSoFar();
    std::vector<vga::Span> spans = vga::findSpans(log);
    if (spans.empty()) return (out = "null").c_str();
    const vga::Span& s = spans.back();
    out = "{";
    field(out, "firstPixel", s.firstPixel);
    field(out, "pixels", s.pixels);
    field(out, "page", s.offset & 0xC000u);
    field(out, "colour", s.colour);
    out += ",\"masks\":[";
    for (int i = 0; i < 3 && s.masks[i]; ++i) out += (i ? "," : "") + std::to_string(s.masks[i]);
    // The bytes stored under each mask.
    uint16_t bytes[3] = {0, 0, 0};
    for (size_t i = s.first; i <= s.last && i < log.size(); ++i)
        for (int k = 0; k < 3; ++k)
            if (log[i].kind == Access::videoByte && log[i].planes == s.masks[k]) ++bytes[k];
    out += "],\"planes\":[";
    for (int i = 0; i < 3 && s.masks[i]; ++i) out += (i ? ",\"" : "\"") + vga::planeList(s.masks[i] & 0x0F) + "\"";
    out += "],\"bytes\":[";
    for (int i = 0; i < 3 && s.masks[i]; ++i) out += (i ? "," : "") + std::to_string(bytes[i]);
    out += "]}";
    return out.c_str();
}

// A pass (`which` as for the figures) as the text trace that octa --trace
// writes.
const char* inspectorTrace(int32_t which) {
    int64_t pass;
    const std::vector<Access> log = passNamed(which, pass);
    inspector.text = vga::traceHeader();
    if (pass >= 0) vga::appendTrace(inspector.text, static_cast<uint32_t>(pass), log);
    return inspector.text.c_str();
}

// The registers the program uses, as the stop shows them, as the text of a
// JSON object: "rows", each with the register's name, unit, index, value
// and meaning; the start address "written" to the CRT Controller and the
// one it "latched" at the last retrace.
const char* inspectorRegisters() {
    const uint8_t* q = inspector.sequencer;
    const uint8_t* c = adapter.crtc.registers;
    const uint8_t mode = q[sequencer::memoryMode];
    const uint8_t underline = c[crtc::underlineLocation];
    std::string& out = inspector.text;
    out = "{\"rows\":[";
    registerRow(out, Register::mapMask, "Sequencer", sequencer::mapMask, q[sequencer::mapMask],
                vga::planeList(q[sequencer::mapMask] & 0x0F));
    registerRow(out, Register::memoryMode, "Sequencer", sequencer::memoryMode, mode,
                std::string("chain 4 ") + (mode & sequencer::memoryModeChain4 ? "on" : "off") + ", odd/even " +
                    (mode & sequencer::memoryModeOddEvenOff ? "off" : "on"));
    registerRow(out, Register::underlineLocation, "CRTC", crtc::underlineLocation, underline,
                std::string("double-word addressing ") + (underline & crtc::underlineDoubleWord ? "on" : "off"));
    registerRow(out, Register::modeControl, "CRTC", crtc::modeControl, c[crtc::modeControl],
                c[crtc::modeControl] & crtc::modeControlByteMode ? "byte addressing" : "word addressing");
    registerRow(out, Register::startAddressHigh, "CRTC", crtc::startAddressHigh, c[crtc::startAddressHigh], "");
    registerRow(out, Register::startAddressLow, "CRTC", crtc::startAddressLow, c[crtc::startAddressLow], "");
    out += "]";
    field(out, "written", vga::startAddressRegisters());
    field(out, "latched", adapter.crtc.displayStart);
    out += "}";
    return out.c_str();
}

// Where the beam is, as the text of a JSON object: the frame's timing in
// lines ("linesPerFrame", "displayEnd", "retraceStart", "retraceEnd" and
// the "latch" point), the beam "now" as {"frame", "line", "dot"} since
// power-on, the cost clock's "instructionsPerMs" and the instructions it
// counts for a "portAccess", a "store" and a "keyCheck",
// and the last start address "written" and "taken" over, each with its
// frame, line and start address (null before the first).
const char* inspectorBeam() {
    std::string& out = inspector.text;
    out = "{";
    field(out, "linesPerFrame", vga::linesPerFrame);
    field(out, "displayEnd", vga::displayEndDot / vga::dotsPerLine);
    field(out, "retraceStart", vga::retraceStartDot / vga::dotsPerLine);
    field(out, "retraceEnd", vga::retraceEndDot / vga::dotsPerLine);
    field(out, "latch", vga::latchDot() / vga::dotsPerLine);
    const vga::CpuCost& cost = adapter.clock.cost;
    field(out, "instructionsPerMs", cost.instructionsPerMs);
    field(out, "portAccess", cost.portAccess);
    field(out, "store", cost.store);
    field(out, "keyCheck", cost.keyCheck);
    momentField(out, "now", {true, adapter.clock.now, adapter.crtc.displayStart});
    momentField(out, "written", inspector.written);
    momentField(out, "taken", inspector.taken);
    out += "}";
    return out.c_str();
}

// Both pages as the CRT Controller would show each from its first byte,
// 320 x 200 canvas pixels each, then their planes, 80 x 200 each, page
// 0x0000's planes 0 to 3 and then page 0x4000's, through the DAC. A page's
// picture is made anew only when it was stored into since (or the DAC
// changed), and its planes only then and when `planes` is not 0 (while
// the demo plays, the page asks for them a few times a second);
// inspectorPicturesChanged says which were made.
const uint32_t* inspectorPictures(int32_t planes) {
    Inspector& s = inspector;
    uint32_t colours[256];
    web::canvasColours(colours);
    if (memcmp(colours, s.picturesColours, sizeof colours) != 0) s.pagesStored = s.planesStored = 3;
    memcpy(s.picturesColours, colours, sizeof colours);
    s.planesStored |= s.pagesStored;
    s.picturesChanged = s.pagesStored | (planes ? s.planesStored << 2 : 0);
    s.pagesStored = 0;
    if (planes) s.planesStored = 0;
    for (int k = 0; k < 2; ++k) {
        const uint16_t page = k ? 0x4000 : 0x0000;
        if (s.picturesChanged & (1 << k)) web::canvasPicture(s.pictures + k * 64000, page);
        if (!(s.picturesChanged & (4 << k))) continue;
        uint32_t* out = s.pictures + 2 * 64000 + k * 4 * 16000;
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i < 16000; ++i) *out++ = colours[vga::planeByte(p, static_cast<uint16_t>(page + i))];
    }
    return s.pictures;
}

// What the last inspectorPictures made anew: bit k the picture of page k
// (0 for 0x0000, 1 for 0x4000), bit k + 2 its planes.
int32_t inspectorPicturesChanged() { return inspector.picturesChanged; }

// The solid as the system computed it in a pass (`which` as for the
// figures, though at a stop before this pass's draw the last one's), as
// the text of a JSON object: "pass", "angles" (x, y, z), their "sine" and
// "cosine" entries, "centre", "bank", the "page" filled, whether the draw
// has "finished" (1) or is under way (0), the vertices "model", "rotated" and
// "transformed" ([x,y,z] each), and "faces", each with its "corners" (by
// vertex), "normal", "shade", "sumOfSquares" and "root" of its square
// root, "filled" (its place among the fills, -1 when not filled), the
// fill's vertices "fill" and its "colour"; "null" before the first draw.
const char* inspectorSolid(int32_t which) {
    int64_t pass;
    passNamed(which, pass);
    const frontend::SolidDraw* d = pass >= 0 ? frontend::solidDraw(static_cast<uint32_t>(pass)) : nullptr;
    if (d && !d->facesBuilt) d = nullptr;
    if (!d && pass > 0) d = frontend::solidDraw(static_cast<uint32_t>(pass - 1));
    std::string& out = inspector.text;
    if (!d) return (out = "null").c_str();
    out = "{";
    field(out, "pass", d->pass);
    list(out, "angles", d->angles, 3);
    list(out, "sine", d->sine, 3);
    list(out, "cosine", d->cosine, 3);
    list(out, "centre", d->centre, 2);
    field(out, "bank", d->bank);
    field(out, "page", d->page);
    field(out, "finished", d->finished);
    vertices(out, "model", d->model, 6);
    vertices(out, "rotated", d->rotated, 6);
    vertices(out, "transformed", d->transformed, 6);
    out += ",\"faces\":[";
    for (int f = 0; f < 8; ++f) {
        const frontend::SolidFace& face = d->faces[f];
        out += f ? ",{" : "{";
        list(out, "corners", face.corners, 3);
        list(out, "normal", face.normal, 3);
        field(out, "shade", face.shade);
        field(out, "sumOfSquares", face.sumOfSquares);
        field(out, "root", face.root);
        field(out, "filled", face.filled);
        list(out, "fill", face.fill, 6);
        field(out, "colour", face.colour);
        out += '}';
    }
    out += "]}";
    return out.c_str();
}

// What painted pixel `pixel` (y * 320 + x) of `page` last, as the stop
// shows the pages, as the text of a JSON object: the "pass" and either the
// "face" that filled it (its index; -1 for a fill before any draw) or
// "background": the word stores of the gradient; "null" when neither of
// the two passes the inspector holds painted it.
const char* inspectorPainter(uint32_t page, uint32_t pixel) {
    std::string& out = inspector.text;
    int64_t pass;
    const std::vector<Access> shown = passNamed(0, pass);
    const std::vector<Access>* logs[2] = {&shown, &inspector.lastPass};  // this pass so far, the one before
    const int64_t passes[2] = {pass, pass - 1};
    for (int k = 0; k < 2; ++k) {
        const std::vector<Access>& log = *logs[k];
        const std::ptrdiff_t at = lastStoreAt(log, static_cast<uint16_t>(page), static_cast<uint16_t>(pixel));
        if (at < 0) continue;
        out = "{";
        field(out, "pass", passes[k]);
        if (log[static_cast<size_t>(at)].kind == Access::videoWord) {
            field(out, "background", 1);
            return (out += "}").c_str();
        }
        int fills = 0;
        for (std::ptrdiff_t i = 0; i < at; ++i) fills += log[static_cast<size_t>(i)].kind == Access::face;
        int face = -1;
        const frontend::SolidDraw* d = passes[k] >= 0 ? frontend::solidDraw(static_cast<uint32_t>(passes[k])) : nullptr;
        for (int f = 0; d && fills && f < 8; ++f)
            if (d->faces[f].filled == fills - 1) face = f;
        field(out, "face", face);
        return (out += "}").c_str();
    }
    return (out = "null").c_str();
}

}
