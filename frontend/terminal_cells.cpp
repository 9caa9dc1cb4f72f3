/*
 * Draws a frame as text cells: libchafa picks a symbol and two colours for each cell, and only
 * cells that differ from those last written are appended as escape sequences. update samples the
 * changed cells and collects them in a batch, convertBatch stores the results in `wanted`, and
 * writeCell sends what differs from `shown`. resize has to come before the first update. The
 * cursor position and colours are remembered from one cell to the next and across frames, so the
 * text must reach the terminal complete and in order.
 */
#include "frontend/terminal_cells.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

namespace frontend {

namespace {

constexpr int frameWidth = 320, frameHeight = 200;
constexpr gunichar fullBlock = 0x2588;

void appendUtf8(std::string& text, gunichar c) {
    // Six bytes are the most g_unichar_to_utf8 writes; it adds no terminator, so the returned
    // length is what counts.
    char bytes[6];
    text.append(bytes, size_t(g_unichar_to_utf8(c, bytes)));
}

// ";38;2;R;G;B" or ";39" for the foreground (base 38), the same with 48/49
// for the background.
void appendColour(std::string& text, int base, gint colour) {
    // The longest form, ";48;2;255;255;255", is 17 characters. 0xFF8000 as foreground gives
    // ";38;2;255;128;0".
    char code[24];
    int n = colour < 0 ? snprintf(code, sizeof code, ";%d", base + 1)
                       : snprintf(code, sizeof code, ";%d;2;%d;%d;%d", base, (colour >> 16) & 255,
                                  (colour >> 8) & 255, colour & 255);
    text.append(code, size_t(n));
}

}  // namespace

TerminalCells::TerminalCells() {
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_geometry(config, batchColumns, batchRows);
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(symbols, ChafaSymbolTags(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                                          CHAFA_SYMBOL_TAG_SPACE));
    // Wide symbols have to go because writeCell counts on each symbol moving the cursor by one
    // column.
    chafa_symbol_map_remove_by_tags(symbols, ChafaSymbolTags(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_BAD));
    chafa_canvas_config_set_symbol_map(config, symbols);
    // The config keeps its own copy of the map, and the canvas its own of the config, so both
    // references end here and the destructor releases the canvas alone.
    chafa_symbol_map_unref(symbols);
    canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
}

TerminalCells::~TerminalCells() { chafa_canvas_unref(canvas); }

void TerminalCells::resize(int columns_, int rows_, int left_, int top_) {
    columns = columns_, rows = rows_, left = left_, top = top_;
    // The frame's pixel nearest to the centre of each pixel of the cells.
    sourceX.resize(size_t(columns * cellPixels));
    // With 640 samples across, x = 0 gives 320 / 1280 = 0 and x = 639 gives 1279 * 320 / 1280 =
    // 319, so the index stays inside the frame.
    for (size_t x = 0; x < sourceX.size(); ++x)
        sourceX[x] = int((2 * x + 1) * frameWidth / (2 * sourceX.size()));
    sourceY.resize(size_t(rows * cellPixels));
    for (size_t y = 0; y < sourceY.size(); ++y)
        sourceY[y] = int((2 * y + 1) * frameHeight / (2 * sourceY.size()));
    // Symbol 0 means nothing drawn yet: it equals no converted cell, so the next update writes
    // them all.
    wanted.assign(size_t(columns * rows), Cell{0, -1, -1});
    shown = wanted;
    whole = true;
    // -1 matches no screen position, so the first cell written gets an absolute move. For the
    // colours, -1 is the terminal's own, which holds only if they were reset before the next text.
    cursorColumn = cursorRow = -1;
    fg = bg = -1;
}

void TerminalCells::sample(const uint32_t* frame, int column, int row, uint32_t* out) const {
    const int* xs = &sourceX[size_t(column * cellPixels)];
    const int* ys = &sourceY[size_t(row * cellPixels)];
    for (int y = 0; y < cellPixels; ++y, out += cellPixels) {
        const uint32_t* source = frame + ys[y] * frameWidth;
        for (int x = 0; x < cellPixels; ++x) out[x] = source[xs[x]];
    }
}

void TerminalCells::convertBatch() {
    // 0xFFRRGGBB words are B, G, R, A bytes in memory.
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_BGRA8_UNASSOCIATED, reinterpret_cast<const guint8*>(batchPixels),
                                 batchWidth, batchRows * cellPixels, batchWidth * 4);
    // Only the first `batched` slots are read back; the others may still hold pixels of an earlier
    // batch.
    for (int k = 0; k < batched; ++k) {
        Cell& cell = wanted[size_t(batchCells[k])];
        int x = k % batchColumns, y = k / batchColumns;
        cell.symbol = chafa_canvas_get_char_at(canvas, x, y);
        chafa_canvas_get_colors_at(canvas, x, y, &cell.fg, &cell.bg);
        // The colour a cell doesn't show is whatever its neighbour in the
        // canvas left behind; the terminal's own colour makes it the same
        // wherever the cell was converted.
        if (cell.symbol == ' ') cell.fg = -1;
        if (cell.symbol == fullBlock) cell.bg = -1;
        // Remembered after the colours above are settled, so a later hit gives exactly the same
        // cell. resize keeps these entries, as one plain colour looks the same at any picture
        // size.
        if (batchUniform[k]) uniform[batchPixels[y * cellPixels * batchWidth + x * cellPixels]] = cell;
    }
    batched = 0;
}

void TerminalCells::writeCell(int column, int row, const Cell& cell, std::string& text) {
    int screenColumn = left + column, screenRow = top + row;
    char code[32];
    // A cell right after the last one written needs no move. Further right in the same row a
    // relative move does; anything else takes an absolute one, counted from 1.
    if (screenRow != cursorRow || screenColumn != cursorColumn) {
        int n = screenRow == cursorRow && screenColumn > cursorColumn
                    ? snprintf(code, sizeof code, "\x1b[%dC", screenColumn - cursorColumn)
                    : snprintf(code, sizeof code, "\x1b[%d;%dH", screenRow + 1, screenColumn + 1);
        text.append(code, size_t(n));
    }
    if (cell.fg != fg || cell.bg != bg) {
        text += "\x1b[";
        size_t start = text.size();
        if (cell.fg != fg) appendColour(text, 38, cell.fg);
        if (cell.bg != bg) appendColour(text, 48, cell.bg);
        // Each colour begins with ';', so either can come first: ";38;2;1;2;3;49" becomes
        // "38;2;1;2;3;49".
        text.erase(start, 1);  // the first ';'
        text += 'm';
        fg = cell.fg, bg = cell.bg;
    }
    appendUtf8(text, cell.symbol);
    // With line wrap off the cursor stays on the screen's last column.
    cursorRow = screenRow;
    cursorColumn = column + 1 < columns ? screenColumn + 1 : -1;
}

// `before` has to be the frame of the previous update: a cell whose samples equal it keeps its
// `wanted` entry unconverted.
void TerminalCells::update(const uint32_t* now, const uint32_t* before, Area changed, std::string& text) {
    // The cells that show a pixel of the changed area.
    int x0 = 0, x1 = columns, y0 = 0, y1 = rows;
    // The samples ascend, so a cell is outside when its last one lies before the area or its first
    // one at or past the area's end.
    if (!whole) {
        while (x0 < columns && sourceX[size_t(x0 * cellPixels + cellPixels - 1)] < changed.x) ++x0;
        while (x1 > x0 && sourceX[size_t((x1 - 1) * cellPixels)] >= changed.x + changed.width) --x1;
        while (y0 < rows && sourceY[size_t(y0 * cellPixels + cellPixels - 1)] < changed.y) ++y0;
        while (y1 > y0 && sourceY[size_t((y1 - 1) * cellPixels)] >= changed.y + changed.height) --y1;
    }
    uint32_t pixels[cellPixels * cellPixels], earlier[cellPixels * cellPixels];
    for (int row = y0; row < y1; ++row) {
        for (int column = x0; column < x1; ++column) {
            sample(now, column, row, pixels);
            if (!whole) {
                sample(before, column, row, earlier);
                if (memcmp(pixels, earlier, sizeof pixels) == 0) continue;
            }
            int i = row * columns + column;
            bool oneColour = std::all_of(pixels, pixels + cellPixels * cellPixels,
                                         [&](uint32_t p) { return p == pixels[0]; });
            if (oneColour) {
                auto known = uniform.find(pixels[0]);
                if (known != uniform.end()) {
                    wanted[size_t(i)] = known->second;
                    // A known plain colour takes no slot in the batch. One seen twice before its
                    // batch is converted takes two, with the same result.
                    continue;
                }
            }
            int k = batched++;
            batchCells[k] = i;
            batchUniform[k] = oneColour;
            // Slots fill the canvas row by row: k = batchColumns + 2 is the third cell of the
            // second row.
            uint32_t* slot = batchPixels + (k / batchColumns) * cellPixels * batchWidth + (k % batchColumns) * cellPixels;
            for (int y = 0; y < cellPixels; ++y)
                memcpy(slot + y * batchWidth, pixels + y * cellPixels, sizeof pixels / cellPixels);
            if (batched == batchSize) convertBatch();
        }
    }
    // The last, partly filled batch must be converted before `wanted` is compared below.
    if (batched) convertBatch();
    // Writing waits for all conversions, since known colours are settled at once and other cells
    // only with their batch. Going in screen order then lets neighbours follow without cursor
    // moves.
    for (int row = y0; row < y1; ++row) {
        for (int column = x0; column < x1; ++column) {
            size_t i = size_t(row * columns + column);
            if (wanted[i] != shown[i]) {
                writeCell(column, row, wanted[i], text);
                shown[i] = wanted[i];
            }
        }
    }
    // Cleared only now, because the sampling loop reads it for every cell.
    whole = false;
}

}  // namespace frontend
