// The planes a span's stores reach, in the order the span writer
// (raster/span.cpp) makes them: pixel i of a page lies in plane i mod 4,
// so a span is a head (the pixels before its first whole group of four),
// a middle of whole groups, and a tail (what is left after the last whole
// group). A head from plane 0 and a tail to plane 3 are whole groups and
// belong to the middle; a span within one group is one store under the
// head mask of its first plane and the tail mask of its last. The access
// log's reader (platform/native/log.cpp) finds spans by the same masks.
#pragma once

#include <stdint.h>

namespace spanMasks {

// The planes from plane p to plane 3, the head starting on plane p.
constexpr uint8_t fromPlane[4] = {0x0F, 0x0E, 0x0C, 0x08};
// The planes from plane 0 to plane p, the tail ending on plane p.
constexpr uint8_t toPlane[4] = {0x01, 0x03, 0x07, 0x0F};
// A whole group: every store of the middle.
constexpr uint8_t whole = 0x0F;

// Where a store under `planes` stands in a span: 0 a head, 1 the middle,
// 2 a tail, -1 none of them (a span within one group). A span's stores
// come in that order, the middle's run of stores under one Map Mask write.
constexpr int partOf(uint8_t planes) {
    if (planes == whole) return 1;
    for (int p = 1; p < 4; ++p)
        if (planes == fromPlane[p]) return 0;
    for (int p = 0; p < 3; ++p)
        if (planes == toPlane[p]) return 2;
    return -1;
}

}  // namespace spanMasks
