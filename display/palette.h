// The colour table and the background gradient.
//
// A colour index is bank * 64 + shade: bank 0 blue, 1 green, 2 red, 3 yellow,
// shade 0 (black) to 63 (full colour).
#pragma once

#include <stdint.h>

namespace bank {
constexpr uint8_t blue = 0;
constexpr uint8_t green = 1;
constexpr uint8_t red = 2;
constexpr uint8_t yellow = 3;
}  // namespace bank

constexpr uint8_t shadesPerBank = 64;

// Entry `index` becomes (r, g, b), each 0-63, written to the DAC unchanged.
void setPaletteEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b);

// The four ramps, entries written in the order 0, 64, 128, 192, 1, 65, ...
void setupPalette();

// Paints rows 0-199 of the page at `offset`: row y gets colour
// (base + 50 - y/4) mod 256, in 50 bands of four rows, with 8,000 word
// stores from the page's start upward, 160 to a band. On DOS the page must
// lie inside the window (`offset` 0xC180 at most); natively the stores stop
// at the window's end.
void drawBackground(uint16_t offset, uint8_t base);
