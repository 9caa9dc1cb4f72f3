// Reading the access log (Access in adapter.h): where the spans of the
// triangle fill lie, what a pass did in figures, and the log as a text trace
// a person can read and grep. Nothing here changes the adapter; the trace
// format itself is described in platform/native/MODEL.md.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/native/adapter.h"

namespace vga {

// The name of a register (Register in adapter.h) in the trace.
const char* registerName(Register r);

bool isPortWrite(const Access& a);

// The planes of a mask's low four bits in words, plane 0 first: "planes 1 2
// 3", "plane 0", "no plane". (The trace itself writes the bits.)
std::string planeList(uint8_t planes);
bool isMapMaskWrite(const Access& a);

// A span is one row of a filled triangle: the Map Mask writes and byte
// stores of one head, middle and tail (at most three masks, in that order,
// all in one row of a page, at consecutive offsets, in one colour).
//
// Which register each port write reached is recorded in its entry; where a
// span begins is not, since only the rasteriser knows. Fed the accesses one
// at a time, the tracker says which store begins a new span. A store continues the span open so far only when it is the next
// byte of the same row in the same colour, with nothing but a Map Mask
// write in between, and its planes are what that span writer can write next
// (raster/span_masks.h: a head, then the middle, then a tail; the middle
// again only without a mask write in between). A face entry, a word store
// or any other access closes the span.
class SpanTracker {
public:
    // True when `a` is a byte store that begins a new span.
    bool startsSpan(const Access& a);
    bool open() const { return open_; }

private:
    bool open_ = false;
    bool maskWritten_ = false;
    uint8_t planes_ = 0;
    uint8_t colour_ = 0;
    uint16_t offset_ = 0;
};

// A span as found in a log: accesses [first, last] of it, the Map Mask
// writes that lead into it included, and the pixels its stores painted.
struct Span {
    size_t first;
    size_t last;
    uint16_t offset;      // the first store's window offset
    uint16_t firstPixel;  // index y * 320 + x within the page of the first pixel painted
    uint16_t pixels;      // 0 for a span whose one store reached no plane
    uint8_t colour;
    uint8_t masks[3];     // the planes of its stores, in order; 0 after the last
};

std::vector<Span> findSpans(const std::vector<Access>& log);

// One pass in figures.
struct PassFigures {
    uint32_t portWrites[registerCount];
    uint32_t portReads;
    uint32_t byteStores;
    uint32_t wordStores;
    uint32_t biosCalls;
    uint32_t keyChecks;
    uint32_t retraces;
    uint32_t spans;
    uint32_t facesDrawn;
    uint32_t squareRoots;
};

PassFigures figuresOf(const std::vector<Access>& log);

// The log as text, one line per access, a "span" line before each span and
// a "pass" line before the pass.
void appendTrace(std::string& out, uint32_t pass, const std::vector<Access>& log);

// The first lines of a trace file: what it is and how to read it.
const char* traceHeader();

}  // namespace vga
