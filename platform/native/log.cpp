// Reading the access log: registers by name, spans, figures and the text
// trace. Each entry holds what the units decoded when the access was made
// (the register it reached, the planes, the DAC entry), so the log is read
// without following the state of the ports again.
#include "platform/native/log.h"

#include <stdio.h>

#include "display/vga.h"
#include "raster/span_masks.h"

namespace vga {

// Turns a list of logged accesses into spans, counts and trace lines. The shared step is
// SpanTracker, a small state machine that findSpans feeds with each access in order; figuresOf
// keeps only the number of spans found, while appendTrace merges them back into the access lines.
// Each findSpans call starts a fresh tracker, so no span runs over from one log into the next.
// Register values index both the table of names here and the write counts in figuresOf, so the
// table must keep the order of the Register enumeration.
const char* registerName(Register r) {
    static const char* const names[registerCount] = {
        "Sequencer index", "Map Mask",           "Memory Mode", "Sequencer register",
        "CRTC index",      "Start Address High", "Start Address Low",  "Underline Location",
        "Mode Control",    "CRTC register",      "DAC write index",    "DAC data",
        "port",
    };
    return names[static_cast<int>(r)];
}

bool isPortWrite(const Access& a) { return a.kind == Access::portOutByte || a.kind == Access::portOutWord; }

// Goes by the register reached, so a byte to the data port and a word to the index port both
// count. A byte that only selects the Map Mask reaches the index register instead, and closes an
// open span.
bool isMapMaskWrite(const Access& a) { return isPortWrite(a) && a.reached == Register::mapMask; }

// Needs every access in log order, not just the stores, since the others decide whether a span
// stays open.
bool SpanTracker::startsSpan(const Access& a) {
    if (isMapMaskWrite(a)) {
        maskWritten_ = true;
        return false;
    }
    if (a.kind != Access::videoByte) {
        open_ = false;
        return false;
    }
    const uint8_t colour = static_cast<uint8_t>(a.value);
    // Rows are counted within the 16 KiB page the offset lies in.
    auto row = [](uint16_t offset) { return (offset & 0x3FFF) / 80; };
    // The row test splits stores that are neighbours in memory but not on screen: offsets 79 and
    // 80 lie in rows 0 and 1.
    bool continues = open_ && colour == colour_ && a.address == uint16_t(offset_ + 1) &&
                     row(a.address) == row(offset_);
    if (continues) {
        // After a Map Mask write the span goes on to a later part (head,
        // middle, tail); without one, only the middle goes on.
        const int was = spanMasks::partOf(planes_);
        if (maskWritten_)
            continues = was >= 0 && spanMasks::partOf(a.planes) > was;
        else
            continues = planes_ == spanMasks::whole && a.planes == spanMasks::whole;
    }
    // The state moves to this store whether it begins a span or continues one, so the next store
    // is compared with its direct predecessor.
    open_ = true;
    maskWritten_ = false;
    planes_ = a.planes;
    colour_ = colour;
    offset_ = a.address;
    return !continues;
}

static int lowestPlane(uint8_t m) {
    for (int p = 0; p < 4; ++p)
        if (m & (1u << p)) return p;
    return -1;
}
static int highestPlane(uint8_t m) {
    for (int p = 3; p >= 0; --p)
        if (m & (1u << p)) return p;
    return -1;
}

std::vector<Span> findSpans(const std::vector<Access>& log) {
    std::vector<Span> spans;
    SpanTracker tracker;
    size_t leadIn = 0;  // the first Map Mask write since the last other access
    bool leading = false;
    int lastPixel = -1;
    // Mask writes are held back as a lead-in until a store shows which span they belong to. Those
    // after a span's last store thus go to the next span, and any other access in between drops
    // them.
    for (size_t i = 0; i < log.size(); ++i) {
        const Access& a = log[i];
        const bool starts = tracker.startsSpan(a);
        if (isMapMaskWrite(a)) {
            if (!leading) leadIn = i;
            leading = true;
            continue;
        }
        if (a.kind == Access::videoByte) {
            const int inPage = a.address & 0x3FFF;
            if (starts) {
                Span s{};
                s.first = leading ? leadIn : i;
                s.offset = a.address;
                s.colour = static_cast<uint8_t>(a.value);
                const int low = lowestPlane(a.planes);
                // With no plane reached, the left pixel of the group stands in as the position,
                // and pixels stays 0 until a later store paints something.
                s.firstPixel = static_cast<uint16_t>(inPage * 4 + (low < 0 ? 0 : low));
                lastPixel = -1;
                spans.push_back(s);
            }
            // There is a span to take even at the first store, because a new tracker has none open
            // and reports a start.
            Span& s = spans.back();
            s.last = i;
            const int high = highestPlane(a.planes);
            if (high >= 0) lastPixel = inPage * 4 + high;
            // The count runs from the first to the last pixel painted. A head on planes 2 and 3 at
            // offset 80 gives first pixel 322 and last 323, so 2 pixels; a whole middle at 81
            // moves the last to 327, so 6.
            s.pixels = lastPixel < 0 ? 0 : static_cast<uint16_t>(lastPixel - s.firstPixel + 1);
            // A mask already noted is not entered again, so a long middle takes one slot. A store
            // that reached no plane matches an empty slot and leaves no mark.
            for (uint8_t& m : s.masks) {
                if (m == a.planes) break;
                if (m == 0) {
                    m = a.planes;
                    break;
                }
            }
        }
        leading = false;
    }
    return spans;
}

PassFigures figuresOf(const std::vector<Access>& log) {
    PassFigures f{};
    f.spans = static_cast<uint32_t>(findSpans(log).size());
    for (const Access& a : log) {
        switch (a.kind) {
            case Access::portIn: ++f.portReads; break;
            case Access::portOutByte:
            case Access::portOutWord: ++f.portWrites[static_cast<int>(a.reached)]; break;
            case Access::videoByte: ++f.byteStores; break;
            case Access::videoWord: ++f.wordStores; break;
            case Access::biosMode: ++f.biosCalls; break;
            case Access::keyCheck: ++f.keyChecks; break;
            case Access::retrace: ++f.retraces; break;
            case Access::face: ++f.facesDrawn; break;
            case Access::squareRoot: ++f.squareRoots; break;
        }
    }
    return f;
}

// The trace writes a mask's planes as its four bits, plane 3 first, as
// the register holds them.
static void planeBits(char* out, uint8_t planes) {
    for (int p = 3; p >= 0; --p) *out++ = (planes >> p) & 1 ? '1' : '0';
    *out = 0;
}

std::string planeList(uint8_t planes) {
    std::string list;
    for (int p = 0; p < 4; ++p)
        if (planes & (1u << p)) {
            list += ' ';
            list += static_cast<char>('0' + p);
        }
    if (list.empty()) return "no plane";
    // The list has a space before each digit, so a length of two means exactly one plane.
    std::string words = list.size() == 2 ? "plane" : "planes";
    words += list;
    return words;
}

// Bit 3: in the vertical retrace; bit 0: not displaying (the blanking at
// the end of each line and around the retrace).
static const char* statusMeaning(uint8_t value) {
    // The retrace is tested first because bit 0 is set during it too; the other order would call
    // it blanking.
    return value & statusVerticalRetrace ? "retrace" : value & statusDisplayInactive ? "blanking" : "display";
}

// One access as one line.
static void appendLine(std::string& out, const Access& a) {
    char line[96];
    char bits[5];
    switch (a.kind) {
        case Access::portIn:
            if (a.address == port::inputStatus1)
                snprintf(line, sizeof line, "in     %03x %02x    Input Status 1: %s\n", a.address, a.value,
                         statusMeaning(static_cast<uint8_t>(a.value)));
            else
                snprintf(line, sizeof line, "in     %03x %02x    %s\n", a.address, a.value, registerName(a.reached));
            break;
        case Access::portOutByte:
        case Access::portOutWord: {
            const Register r = a.reached;
            const bool word = a.kind == Access::portOutWord;
            // A word at an index port carries the value in its high byte.
            const bool indexed = a.address == port::sequencerIndex || a.address == port::crtcIndex;
            // The word 0c02 at the Sequencer's index port selects register 2 and writes 0c, shown
            // as planes 1100.
            const uint8_t value = static_cast<uint8_t>(word && indexed ? a.value >> 8 : a.value);
            // n is where the second part of the line is added. The space left is computed
            // unsigned, so this first part must stay shorter than the buffer; with the present
            // names it takes about 40 characters.
            int n = word ? snprintf(line, sizeof line, "outw   %03x %04x  %s = %02x", a.address, a.value,
                                    registerName(r), value)
                         : snprintf(line, sizeof line, "out    %03x %02x    %s = %02x", a.address, a.value,
                                    registerName(r), value);
            if (r == Register::mapMask) {
                planeBits(bits, value & 0x0F);
                snprintf(line + n, sizeof line - n, ", planes %s\n", bits);
            } else if (r == Register::dacData) {
                static const char* const component[3] = {"red", "green", "blue"};
                snprintf(line + n, sizeof line - n, ", entry %02x %s\n", a.dacEntry, component[a.dacComponent]);
            } else {
                snprintf(line + n, sizeof line - n, "\n");
            }
            break;
        }
        case Access::videoByte:
            planeBits(bits, a.planes);
            snprintf(line, sizeof line, "store  %04x %02x    planes %s\n", a.address, a.value, bits);
            break;
        case Access::videoWord:
            planeBits(bits, a.planes);
            snprintf(line, sizeof line, "storew %04x %04x  planes %s\n", a.address, a.value, bits);
            break;
        case Access::biosMode: snprintf(line, sizeof line, "bios   set mode %02x\n", a.value); break;
        case Access::keyCheck:
            snprintf(line, sizeof line, "key    %s\n", a.value ? "pending" : "none pending");
            break;
        case Access::retrace: snprintf(line, sizeof line, "retrace start %04x\n", a.address); break;
        case Access::face:
            snprintf(line, sizeof line, "face   colour %02x page %04x\n", a.value, a.address);
            break;
        case Access::squareRoot:
            // The operand is 32 bits wide and split over two fields, high half in the address:
            // 0001 and 0002 give 65538.
            snprintf(line, sizeof line, "sqrt   %lu\n", static_cast<unsigned long>(uint32_t(a.address) << 16 | a.value));
            break;
    }
    // There is no default case, so a new kind of access needs its own case to fill the line, and
    // another in figuresOf to be counted.
    out += line;
}

void appendTrace(std::string& out, uint32_t pass, const std::vector<Access>& log) {
    const std::vector<Span> spans = findSpans(log);
    char heading[24];
    snprintf(heading, sizeof heading, "pass %lu\n", static_cast<unsigned long>(pass));
    out += heading;
    size_t next = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        // Spans come in log order, so one cursor is enough. The heading stands at the first access
        // of the span, ahead of its leading mask writes.
        if (next < spans.size() && spans[next].first == i) {
            const Span& s = spans[next++];
            char line[64];
            // First pixel 322 with 6 pixels becomes row 1, x 2-7.
            int row = s.firstPixel / 320, x = s.firstPixel % 320;
            if (s.pixels)
                snprintf(line, sizeof line, "span   row %d x %d-%d colour %02x\n", row, x, x + s.pixels - 1, s.colour);
            else
                snprintf(line, sizeof line, "span   row %d empty colour %02x\n", row, s.colour);
            out += line;
        }
        appendLine(out, log[i]);
    }
}

const char* traceHeader() {
    return "# octa register trace: every access of the program to the VGA, its BIOS and the console,\n"
           "# one line each, in order; numbers in hexadecimal except passes, rows, columns and square roots.\n"
           "# Lines: pass, in, out, outw, store, storew, bios, key, retrace, face, sqrt, span.\n";
}

}  // namespace vga
