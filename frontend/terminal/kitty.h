// Kitty graphics for the terminal player. The picture is sent whole as one
// image; after that each frame brings one image of the cells in which it
// differs from that whole one, placed over it, and the part before is
// deleted. When the part would cover half the picture, the frame is sent
// whole again instead. The images are the frame sampled to the cells'
// pixels, compressed with zlib.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "frontend/terminal/drawer.h"
#include "frontend/terminal/grid.h"

namespace frontend {

class TerminalKitty : public TerminalDrawer {
public:
    void resize(const Placement& at) override;
    // Compares `now` with the frame last sent whole, not with `before`.
    void update(const uint32_t* now, const uint32_t* before, Area changed, std::string& text) override;

private:
    void appendImage(const uint32_t* now, Area cells, int id, int depth, std::string& text);

    CellGrid grid;
    int left = 0, top = 0;
    bool whole = false;
    uint32_t base[64000];  // the frame last sent whole
    int part = 0;          // the id of the image over it, 0 for none
    std::vector<uint8_t> rgb, packed;
};

}  // namespace frontend
