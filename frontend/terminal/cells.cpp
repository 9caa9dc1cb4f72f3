/*
 * Turns a changed area of the frame into terminal output in two passes. The first samples each
 * cell of the area, skips those whose pixels stayed the same, answers one-colour cells from a map
 * and queues the rest for the chafa canvas, which fills `wanted`. The second writes the cells
 * where `wanted` and `shown` differ. `resize` has to run before the first `update`, since it sizes
 * the grid and both arrays. Cursor and colours are tracked from one update to the next, so the
 * text must reach the terminal complete and in order.
 */
#include "frontend/terminal/cells.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

namespace frontend {

namespace {

constexpr gunichar fullBlock = 0x2588;

void appendUtf8(std::string& text, gunichar c) {
    char bytes[6];
    // GLib writes at most six bytes and no terminator, so the returned length decides what is
    // appended.
    text.append(bytes, size_t(g_unichar_to_utf8(c, bytes)));
}

// ";38;2;R;G;B" (or ";38;5;N" for a palette index) or ";39" for the
// foreground (base 38), the same with 48/49 for the background.
void appendColour(std::string& text, int base, gint colour, bool direct) {
    char code[24];
    // With base 38, direct colour 0xFF8000 gives ";38;2;255;128;0", and -1 gives ";39".
    int n = colour < 0 ? snprintf(code, sizeof code, ";%d", base + 1)
            : direct   ? snprintf(code, sizeof code, ";%d;2;%d;%d;%d", base, (colour >> 16) & 255,
                                  (colour >> 8) & 255, colour & 255)
                       : snprintf(code, sizeof code, ";%d;5;%d", base, colour);
    text.append(code, size_t(n));
}

}  // namespace

TerminalCells::TerminalCells(bool directColour_) : directColour(directColour_) {
    // After the first, a frame converts a few hundred cells; starting chafa's
    // workers for them cost more than they saved.
    chafa_set_n_threads(1);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_canvas_mode(config,
                                        directColour ? CHAFA_CANVAS_MODE_TRUECOLOR : CHAFA_CANVAS_MODE_INDEXED_240);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    // The canvas has the batch's size, not the picture's, so `resize` can leave it alone.
    chafa_canvas_config_set_geometry(config, batchColumns, batchRows);
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(symbols, ChafaSymbolTags(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                                          CHAFA_SYMBOL_TAG_SPACE));
    // Removed after the tags are added, as a symbol can carry several: a wide one would spill into
    // the neighbouring cell.
    chafa_symbol_map_remove_by_tags(symbols, ChafaSymbolTags(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_BAD));
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_symbol_map_unref(symbols);
    canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
}

TerminalCells::~TerminalCells() { chafa_canvas_unref(canvas); }

// Symbol 0 in `shown` matches no converted cell, so the next update writes the whole grid.
// `uniform` is kept, because its entries depend on colour alone. With `fg` and `bg` at -1, the
// terminal's own colours must be in force when the next text arrives.
void TerminalCells::resize(const Placement& at) {
    grid.resize(at.columns, at.rows, cellPixels, cellPixels);
    left = at.left, top = at.top;
    wanted.assign(size_t(at.columns * at.rows), Cell{0, -1, -1});
    shown = wanted;
    whole = true;
    cursorColumn = cursorRow = -1;
    fg = bg = -1;
}

void TerminalCells::sample(const uint32_t* frame, int column, int row, uint32_t* out) const {
    // The tables hold one entry per sampled pixel: column 3 uses entries 24 to 31.
    const int* xs = &grid.sourceX[size_t(column * cellPixels)];
    const int* ys = &grid.sourceY[size_t(row * cellPixels)];
    for (int y = 0; y < cellPixels; ++y, out += cellPixels) {
        const uint32_t* source = frame + ys[y] * CellGrid::frameWidth;
        for (int x = 0; x < cellPixels; ++x) out[x] = source[xs[x]];
    }
}

void TerminalCells::convertBatch() {
    // 0xFFRRGGBB words are B, G, R, A bytes in memory.
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_BGRA8_UNASSOCIATED, reinterpret_cast<const guint8*>(batchPixels),
                                 batchWidth, batchRows * cellPixels, batchWidth * 4);
    // The whole canvas is converted even for a partial batch, but only the first `batched` slots
    // are read back.
    for (int k = 0; k < batched; ++k) {
        Cell& cell = wanted[size_t(batchCells[k])];
        // The layout `update` filled: slot 13 is column 5 of row 1.
        int x = k % batchColumns, y = k / batchColumns;
        cell.symbol = chafa_canvas_get_char_at(canvas, x, y);
        if (directColour) chafa_canvas_get_colors_at(canvas, x, y, &cell.fg, &cell.bg);
        else chafa_canvas_get_raw_colors_at(canvas, x, y, &cell.fg, &cell.bg);
        // The colour a cell doesn't show is whatever its neighbour in the
        // canvas left behind; the terminal's own colour makes it the same
        // wherever the cell was converted.
        if (cell.symbol == ' ') cell.fg = -1;
        if (cell.symbol == fullBlock) cell.bg = -1;
        // Stored after the unseen colour is cleared, so later hits get the same cell. The slot's
        // first pixel serves as key, all 64 being equal.
        if (batchUniform[k]) uniform[batchPixels[y * cellPixels * batchWidth + x * cellPixels]] = cell;
    }
    batched = 0;
}

void TerminalCells::writeCell(int column, int row, const Cell& cell, std::string& text) {
    int screenColumn = left + column, screenRow = top + row;
    char code[32];
    if (screenRow != cursorRow || screenColumn != cursorColumn) {
        // A move right on the same row is relative: from column 5 to 9 is "\x1b[4C". Other moves
        // are absolute and count from 1.
        int n = screenRow == cursorRow && cursorColumn >= 0 && screenColumn > cursorColumn
                    ? snprintf(code, sizeof code, "\x1b[%dC", screenColumn - cursorColumn)
                    : snprintf(code, sizeof code, "\x1b[%d;%dH", screenRow + 1, screenColumn + 1);
        text.append(code, size_t(n));
    }
    // At least one colour differs here, so there is a leading ';' to erase: a foreground going
    // back to -1 alone becomes "\x1b[39m".
    if (cell.fg != fg || cell.bg != bg) {
        text += "\x1b[";
        size_t start = text.size();
        if (cell.fg != fg) appendColour(text, 38, cell.fg, directColour);
        if (cell.bg != bg) appendColour(text, 48, cell.bg, directColour);
        text.erase(start, 1);  // the first ';'
        text += 'm';
        fg = cell.fg, bg = cell.bg;
    }
    appendUtf8(text, cell.symbol);
    // With line wrap off the cursor stays on the screen's last column.
    cursorRow = screenRow;
    cursorColumn = column + 1 < grid.columns ? screenColumn + 1 : -1;
}

void TerminalCells::update(const uint32_t* now, const uint32_t* before, Area changed, std::string& text) {
    // The cells that show a pixel of the changed area.
    Area cells = whole ? Area{0, 0, grid.columns, grid.rows} : grid.cellsShowing(changed);
    int x0 = cells.x, x1 = cells.x + cells.width, y0 = cells.y, y1 = cells.y + cells.height;
    uint32_t pixels[cellPixels * cellPixels], earlier[cellPixels * cellPixels];
    for (int row = y0; row < y1; ++row) {
        for (int column = x0; column < x1; ++column) {
            sample(now, column, row, pixels);
            // `before` is not read while `whole` is set.
            if (!whole) {
                sample(before, column, row, earlier);
                if (memcmp(pixels, earlier, sizeof pixels) == 0) continue;
            }
            int i = row * grid.columns + column;
            bool oneColour = std::all_of(pixels, pixels + cellPixels * cellPixels,
                                         [&](uint32_t p) { return p == pixels[0]; });
            if (oneColour) {
                auto known = uniform.find(pixels[0]);
                if (known != uniform.end()) {
                    wanted[size_t(i)] = known->second;
                    continue;
                }
            }
            // A colour new to the map may be queued several times before its batch is converted;
            // each copy then stores its own result under the same key.
            int k = batched++;
            batchCells[k] = i;
            batchUniform[k] = oneColour;
            uint32_t* slot =
                batchPixels + (k / batchColumns) * cellPixels * batchWidth + (k % batchColumns) * cellPixels;
            for (int y = 0; y < cellPixels; ++y)
                memcpy(slot + y * batchWidth, pixels + y * cellPixels, sizeof pixels / cellPixels);
            // Emptying a full batch at once keeps the next `k` below 32.
            if (batched == batchSize) convertBatch();
        }
    }
    // The remainder has to be converted before the second pass compares the cells.
    if (batched) convertBatch();
    // Going row by row lets adjacent changed cells follow each other without a cursor move.
    for (int row = y0; row < y1; ++row) {
        for (int column = x0; column < x1; ++column) {
            size_t i = size_t(row * grid.columns + column);
            if (wanted[i] != shown[i]) {
                writeCell(column, row, wanted[i], text);
                shown[i] = wanted[i];
            }
        }
    }
    whole = false;
}

}  // namespace frontend
