// What the terminal player asks of each of its drawers (symbols, sixel
// graphics, kitty graphics): a place on the screen for the picture, and the
// text that brings the screen from one frame to the next.
#pragma once

#include <stdint.h>

#include <string>

#include "frontend/runner/changed_area.h"

namespace frontend {

// The picture's place: `columns` x `rows` cells of `cellWidth` x
// `cellHeight` pixels with its top left cell at (`left`, `top`), 0-based.
// `cellsKnown`: the terminal told the size of its cells (else it is a guess).
struct Placement {
    int columns = 0, rows = 0, left = 0, top = 0;
    int cellWidth = 0, cellHeight = 0;
    bool cellsKnown = false;
};

class TerminalDrawer {
public:
    virtual ~TerminalDrawer() = default;
    // The picture placed afresh, on a screen that has just been cleared
    // with the colours reset.
    virtual void resize(const Placement& at) = 0;
    // Appends to `text` what turns the screen from the picture of `before`
    // into the picture of `now` (320x200 0xFFRRGGBB words each). `changed`
    // holds every pixel in which they differ. Right after resize() the
    // whole picture is written and `before` is not looked at.
    virtual void update(const uint32_t* now, const uint32_t* before, Area changed, std::string& text) = 0;
};

}  // namespace frontend
