// Sixel graphics for the terminal player. The picture is sent whole once,
// and after that each frame brings only the cells in which the frame
// changed, as a sixel image drawn over those cells. The frame's own colours
// (the VGA's 256 at most) are the image's colour registers, so no colour is
// approximated beyond the percent steps of the sixel colour format, and a
// part of the picture is drawn exactly as it is in the whole.
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "frontend/terminal/drawer.h"
#include "frontend/terminal/grid.h"

namespace frontend {

class TerminalSixels : public TerminalDrawer {
public:
    // Unless the terminal told the size of its cells, parts of the picture
    // would not meet the rest exactly, and every frame is sent whole.
    void resize(const Placement& at) override;
    void update(const uint32_t* now, const uint32_t* before, Area changed, std::string& text) override;

private:
    void appendImage(const uint32_t* now, Area cells, std::string& text);

    CellGrid grid;
    int left = 0, top = 0;
    bool whole = false, cellsKnown = false;
    std::vector<uint8_t> registers;  // the image's pixels as colour registers
    std::vector<uint32_t> colours;   // each register's colour
    std::unordered_map<uint32_t, uint8_t> registerOf;
    std::vector<uint8_t> bandBits;   // one band's sixels, a row for each register in it
};

}  // namespace frontend
