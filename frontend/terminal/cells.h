// The picture as character cells for a text terminal: libchafa picks each
// cell's symbol and colours, and only the cells that differ from what the
// terminal already shows are written, with the cursor moved between them.
//
// A cell's symbol and colours depend only on its own pixels: the frame is
// sampled to eight by eight pixels a cell (the nearest pixel of the frame
// for each), and the cells whose pixels changed are gathered into a small
// canvas, side by side in any order, to be converted there. Cells of one
// colour are converted once per colour. So a frame costs the conversion of
// the cells it changed and the bytes of those that came out different, and
// the screen is the same as if the whole picture had been converted and
// written.
#pragma once

#include <chafa.h>
#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "frontend/terminal/drawer.h"
#include "frontend/terminal/grid.h"

namespace frontend {

class TerminalCells : public TerminalDrawer {
public:
    // `directColour`: colours as 24-bit numbers; else as the 240 of the
    // 256-colour palette that terminals don't let the user change.
    explicit TerminalCells(bool directColour = true);
    ~TerminalCells() override;
    TerminalCells(const TerminalCells&) = delete;
    TerminalCells& operator=(const TerminalCells&) = delete;

    // The cells' own pixel size is not looked at: each is sampled to 8x8.
    void resize(const Placement& at) override;
    void update(const uint32_t* now, const uint32_t* before, Area changed, std::string& text) override;

private:
    struct Cell {
        gunichar symbol;  // 0: not known to be on the screen
        gint fg, bg;      // 0xRRGGBB (or a palette index), or -1 for the terminal's own colour
        bool operator!=(const Cell& o) const { return symbol != o.symbol || fg != o.fg || bg != o.bg; }
    };
    static constexpr int cellPixels = 8;
    static constexpr int batchColumns = 8, batchRows = 4, batchSize = batchColumns * batchRows;
    static constexpr int batchWidth = batchColumns * cellPixels;  // in pixels

    // The pixels of cell (column, row) of `frame`, row after row.
    void sample(const uint32_t* frame, int column, int row, uint32_t* out) const;
    void convertBatch();
    void writeCell(int column, int row, const Cell& cell, std::string& text);

    ChafaCanvas* canvas = nullptr;  // a batch of cells
    uint32_t batchPixels[batchWidth * batchRows * cellPixels];
    int batchCells[batchSize];      // where in `wanted` each cell of the batch goes
    bool batchUniform[batchSize];   // a cell of one colour, to be remembered in `uniform`
    int batched = 0;
    std::unordered_map<uint32_t, Cell> uniform;  // the cell for each colour met
    CellGrid grid;
    int left = 0, top = 0;
    std::vector<Cell> wanted, shown;    // the picture, and what the terminal shows of it
    bool whole = false;                 // nothing of the picture is on the screen yet
    // The terminal's cursor (after the last cell written) and colours.
    int cursorColumn = -1, cursorRow = -1;
    gint fg = -1, bg = -1;
    bool directColour = true;
};

}  // namespace frontend
