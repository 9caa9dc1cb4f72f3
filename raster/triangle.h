// Flat filling of screen triangles into a page of planar video memory.
//
// fillTriangle orders the vertices by row, checks once that the triangle
// lies on the page, and fills it as at most two flat-based triangles that
// share the middle vertex's row. Each of those goes through RasterState to
// fillOnScreenFlatTriangle (raster/edge.h), which walks its two edges in
// 16.16 fixed point (walkRows, in raster/span.cpp) and writes one span per
// row with the span writer (writeSpan, inlined into the row loop; on DOS
// the loop and the writer are 386 code). A span is at most three Map Mask
// writes: a head for the pixels before the first whole group of four, one
// byte store per whole group with all planes enabled, and a tail.
//
// Only input within the page is drawn: every x from 0 to 319, every y from
// 0 to 199, for a flat-based triangle a base whose left end is not right of
// its right end, and a page whose 16,000 bytes lie inside the video window
// (0xC180 at most). Anything else is refused whole, with no store at all,
// so no store ever leaves the page's 16,000 bytes whatever the input. That
// check is made once per triangle; the per-row loop has no clipping,
// multiplication or division in it.
//
// fillFlatTriangle and drawSpan, below, make the same stores as the fill
// and its span writer, with the checks made at their own entry, for callers that hand
// them one flat-based triangle or one span; the demo itself does not call
// them (the unit tests do).
#pragma once

#include <stdint.h>

// The rasteriser's working record, set up afresh for every flat-based
// triangle. Values left from an earlier call mean nothing.
struct RasterState {
    uint8_t colour;      // palette index stored for every pixel
    uint16_t page;       // offset of the target page in the video window
    int16_t apexX;       // apex of the flat-based triangle being filled
    int16_t apexY;       // while a fill runs, the row being drawn; after it, one row beyond the base
    int16_t baseLeftX;   // left end of the horizontal base
    int16_t baseY;       // row of the base
    int16_t baseRightX;  // right end of the base
};

extern RasterState rasterState;

// Fills the triangle (x1, y1), (x2, y2), (x3, y3), in any order and either
// winding, with the low 8 bits of `colour` into the page at offset `page`.
// All six orders of the same vertices give the same stores in the same order.
// A triangle with a vertex off the page, or in a page past 0xC180, is not
// drawn at all (colour and page are still set).
void fillTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                  int16_t colour, uint16_t page);

// Fills the flat-based triangle that rasterState describes, from the apex
// row to the base row, one span per row. Not called by the demo (see
// above). Returns at once, leaving apexY
// alone, when the apex lies on the base row or the triangle is refused (a
// coordinate off the page, a base given right to left, or a page past
// 0xC180); otherwise apexY
// ends one row beyond the base.
void fillFlatTriangle();

// Paints the `count` pixels with indices `index` (y * 320 + x) upward in
// rasterState.colour into page rasterState.page, with the stores of the
// fill's span writer. Not called by the demo (see above). A count of 0 writes a Map
// Mask of 0x00 and makes one store, which changes no pixel. Pixels from
// index 64,000 on lie outside the screen and are left out; in a page past
// 0xC180 nothing is written.
void drawSpan(uint16_t index, uint16_t count);
