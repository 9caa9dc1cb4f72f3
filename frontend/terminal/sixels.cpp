/*
 * Encodes the cells to redraw as one sixel image: their pixels become indices into a colour table
 * built for that image, then go out in bands of up to six rows, one pass for each colour in the
 * band. resize() has to come before update(), as it sizes the grid and asks for a full picture.
 * The vectors are scratch space refilled for each image; the grid, the position and the two flags
 * carry over between frames.
 */
#include "frontend/terminal/sixels.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

namespace frontend {

namespace {

void appendNumber(std::string& text, int n) {
    char digits[12];
    text.append(digits, size_t(snprintf(digits, sizeof digits, "%d", n)));
}

// `count` sixels of value `bits`: up to three written out, more as a repeat.
void appendRun(std::string& text, int bits, int count) {
    // Bit 0 is the top row: `bits` 5, rows 0 and 2, gives 68, 'D'; a run of four is then "!4D".
    char sixel = char(63 + bits);
    if (count > 3) {
        text += '!';
        appendNumber(text, count);
        text += sixel;
    } else {
        text.append(size_t(count), sixel);
    }
}

}  // namespace

void TerminalSixels::resize(const Placement& at) {
    grid.resize(at.columns, at.rows, at.cellWidth, at.cellHeight);
    left = at.left, top = at.top;
    cellsKnown = at.cellsKnown;
    whole = true;
}

void TerminalSixels::update(const uint32_t* now, const uint32_t*, Area changed, std::string& text) {
    Area cells = whole || !cellsKnown ? Area{0, 0, grid.columns, grid.rows} : grid.cellsShowing(changed);
    whole = false;
    // Where the cells have fewer pixels than the frame, a change can fall between the samples and
    // show in no cell.
    if (cells.width > 0 && cells.height > 0) appendImage(now, cells, text);
}

void TerminalSixels::appendImage(const uint32_t* now, Area cells, std::string& text) {
    int x0 = cells.x * grid.cellWidth, y0 = cells.y * grid.cellHeight;
    int width = cells.width * grid.cellWidth, height = cells.height * grid.cellHeight;

    // The pixels as registers, numbered in the order the colours come.
    registers.resize(size_t(width * height));
    colours.clear();
    registerOf.clear();
    uint32_t last = 0;
    uint8_t lastRegister = 0;
    for (int y = 0; y < height; ++y) {
        const uint32_t* source = now + grid.sourceY[size_t(y0 + y)] * CellGrid::frameWidth;
        uint8_t* out = &registers[size_t(y * width)];
        for (int x = 0; x < width; ++x) {
            uint32_t colour = source[grid.sourceX[size_t(x0 + x)]] & 0xFFFFFF;
            // `last` spares the map lookup along runs of one colour. The empty test is needed
            // because a first black pixel equals the initial `last` and would get no register.
            if (colours.empty() || colour != last) {
                auto known = registerOf.find(colour);
                if (known != registerOf.end()) {
                    lastRegister = known->second;
                } else {
                    // A frame has at most 256 colours; any more would share the last register.
                    lastRegister = uint8_t(std::min<size_t>(colours.size(), 255));
                    if (colours.size() < 256) colours.push_back(colour);
                    registerOf[colour] = lastRegister;
                }
                last = colour;
            }
            out[x] = lastRegister;
        }
    }

    char move[32];
    text.append(move, size_t(snprintf(move, sizeof move, "\x1b[%d;%dH", top + cells.y + 1, left + cells.x + 1)));
    // Pixels left at 0 keep what is under them; square pixels; the image's size.
    text += "\x1bP0;1;0q\"1;1;";
    appendNumber(text, width);
    text += ';';
    appendNumber(text, height);
    for (size_t i = 0; i < colours.size(); ++i) {
        text += '#';
        appendNumber(text, int(i));
        text += ";2";
        // Red, green and blue as rounded percentages: 170 gives (17000 + 127) / 255 = 67.
        for (int shift = 16; shift >= 0; shift -= 8) {
            text += ';';
            appendNumber(text, (int((colours[i] >> shift) & 255) * 100 + 127) / 255);
        }
    }

    // Bands of six rows: for each register in the band, its sixels across.
    int slotOf[256];
    // slotOf numbers the band's registers from 0 in order of appearance, -1 for absent, so
    // bandBits needs only `used` rows; bandRegisters leads back from slot to register.
    int bandRegisters[256];
    for (int band = 0; band < height; band += 6) {
        int bandHeight = std::min(6, height - band);
        std::fill(slotOf, slotOf + 256, -1);
        int used = 0;
        for (int r = 0; r < bandHeight; ++r) {
            const uint8_t* row = &registers[size_t((band + r) * width)];
            for (int x = 0; x < width; ++x) {
                if (slotOf[row[x]] < 0) {
                    slotOf[row[x]] = used;
                    bandRegisters[used++] = row[x];
                }
            }
        }
        bandBits.assign(size_t(used * width), 0);
        for (int r = 0; r < bandHeight; ++r) {
            const uint8_t* row = &registers[size_t((band + r) * width)];
            // Each pixel sets its bit in one slot only, so the passes over a band do not overwrite
            // each other.
            for (int x = 0; x < width; ++x) bandBits[size_t(slotOf[row[x]] * width + x)] |= uint8_t(1 << r);
        }
        if (band) text += '-';
        for (int slot = 0; slot < used; ++slot) {
            // '$' returns to the left edge of the same band, where '-' goes down to the next.
            if (slot) text += '$';
            text += '#';
            appendNumber(text, bandRegisters[slot]);
            const uint8_t* bits = &bandBits[size_t(slot * width)];
            int end = width;
            while (end > 0 && bits[end - 1] == 0) --end;  // nothing to draw at the end of the band
            // Gaps before `end` are written too, as runs of '?', since each sixel moves the
            // position one column on.
            for (int x = 0; x < end;) {
                int run = 1;
                while (x + run < end && bits[x + run] == bits[x]) ++run;
                appendRun(text, bits[x], run);
                x += run;
            }
        }
    }
    text += "\x1b\\";
}

}  // namespace frontend
