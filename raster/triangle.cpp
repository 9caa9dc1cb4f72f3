// Triangle setup: ordering by row and the split on the middle row.
#include "raster/triangle.h"

#include "raster/edge.h"

RasterState rasterState;

static inline void exchange(int16_t& a, int16_t& b) {
    const int16_t t = a;
    a = b;
    b = t;
}

void fillTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                  int16_t colour, uint16_t page) {
    RasterState& s = rasterState;
    s.colour = static_cast<uint8_t>(colour);
    s.page = page;

    // Three compare-and-exchange steps; a pair is exchanged only when the
    // later vertex is strictly higher, so equal rows keep their order and
    // all six orders of the same vertices come out alike.
    if (y2 < y1) {
        exchange(x1, x2);
        exchange(y1, y2);
    }
    if (y3 < y1) {
        exchange(x1, x3);
        exchange(y1, y3);
    }
    if (y3 < y2) {
        exchange(x2, x3);
        exchange(y2, y3);
    }
    // Now y1 <= y2 <= y3: top, middle, bottom.

    // A triangle with a vertex off the page, or a page that runs past the
    // end of the video window, is refused whole: nothing is stored.
    // Whatever passes is drawn without further checks.
    if (!(pageInWindow(page) && onScreenColumn(x1) && onScreenColumn(x2) && onScreenColumn(x3) && onScreenRow(y1) &&
          onScreenRow(y3)))  // y1 <= y2 <= y3
        return;

    if (y2 == y3) {
        // A flat bottom, or all three vertices on one row (nothing drawn).
        s.apexX = x1;
        s.apexY = y1;
        s.baseY = y2;
        if (x2 <= x3) {
            s.baseLeftX = x2;
            s.baseRightX = x3;
        } else {
            s.baseLeftX = x3;
            s.baseRightX = x2;
        }
        fillOnScreenFlatTriangle();
        return;
    }

    // The long edge's column on the middle row; m is 16.16 columns per row,
    // truncated, and the product stays below 320 * 65536.
    const int32_t m = static_cast<int32_t>(x3 - x1) * 65536 / (y3 - y1);
    const int16_t xm = static_cast<int16_t>(x1 + ((m * (y2 - y1)) >> 16));
    if (xm < x2) {
        s.baseLeftX = xm;
        s.baseRightX = x2;
    } else {
        s.baseLeftX = x2;
        s.baseRightX = xm;
    }
    // Upper part, y1 down to y2 (nothing when y1 = y2, a flat top), then the
    // lower part, y3 up to y2, on the same base.
    s.apexX = x1;
    s.apexY = y1;
    s.baseY = y2;
    fillOnScreenFlatTriangle();
    s.apexX = x3;
    s.apexY = y3;
    fillOnScreenFlatTriangle();
}
