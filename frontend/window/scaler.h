// Nearest-neighbour scaling of the 320x200 picture into a window's own
// pixels, for machines whose renderer would only emulate a GPU in software.
//
// The picture fills the largest area of the 4:3 shape a CRT gave it (320x240
// logical pixels) that fits the window, or of a whole-number multiple of
// 320x240 with integer scaling, centred, with black around it. Each output
// pixel takes the source pixel under its centre; an output row whose source
// row is the one above it is a copy of that row. Only the part of the
// picture that changed need be scaled again: scaleArea rewrites just the
// window pixels that show it.
#pragma once

#include <stdint.h>

#include <vector>

#include "frontend/runner/changed_area.h"

namespace frontend {

class Scaler {
public:
    // Sets the output size; the tables it needs are built here, never per frame.
    void resize(int width, int height, bool integerScale);

    // Writes the whole output, `pitch` bytes apart per row, from 64,000
    // 0xFFRRGGBB words.
    void scale(const uint32_t* picture, uint32_t* out, int pitch) const;

    // Writes only the output pixels that show `area` of the picture (which
    // lies within 320x200) and returns them as a rectangle of the output;
    // its width or height is 0 where the area shows in no output pixel.
    Area scaleArea(const uint32_t* picture, uint32_t* out, int pitch, Area area) const;

    // The area the picture covers.
    int left() const { return left_; }
    int top() const { return top_; }
    int width() const { return static_cast<int>(sourceColumn_.size()); }
    int height() const { return static_cast<int>(sourceRow_.size()); }

private:
    int outWidth_ = 0, outHeight_ = 0;
    int left_ = 0, top_ = 0;
    std::vector<uint16_t> sourceColumn_;  // for each output column of the picture
    std::vector<uint8_t> sourceRow_;      // for each output row of the picture
    int columnRepeat_ = 0;                // output columns per source column, if a whole number
    // For each source column (row), and one past the last, the first output
    // column (row) of the picture that shows it or one to its right (below).
    std::vector<uint16_t> firstColumn_, firstRow_;
};

}  // namespace frontend
