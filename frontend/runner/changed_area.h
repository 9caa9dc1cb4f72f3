// The smallest rectangle that holds every pixel in which two frames differ:
// what the window presents again, and what the animation formats store.
#pragma once

#include <string.h>

namespace frontend {

struct Area {
    int x, y, width, height;
};

// Rows are searched eight bytes at a time (a memcmp of a constant eight
// bytes is one comparison) and then pixel by pixel.
template <typename Pixel>
constexpr int pixelsPerStep = sizeof(Pixel) < 8 ? 8 / sizeof(Pixel) : 1;

// The first x from `from` up to `to` at which rows a and b differ, or `to`.
template <typename Pixel>
int firstDifference(const Pixel* a, const Pixel* b, int from, int to) {
    const int step = pixelsPerStep<Pixel>;
    int x = from;
    while (x + step <= to && memcmp(a + x, b + x, step * sizeof(Pixel)) == 0) x += step;
    for (; x < to; ++x)
        if (a[x] != b[x]) return x;
    return to;
}

// The last x below `to` and at least `from` at which they differ, or from - 1.
template <typename Pixel>
int lastDifference(const Pixel* a, const Pixel* b, int from, int to) {
    const int step = pixelsPerStep<Pixel>;
    int x = to;
    while (x - step >= from && memcmp(a + x - step, b + x - step, step * sizeof(Pixel)) == 0) x -= step;
    for (--x; x >= from; --x)
        if (a[x] != b[x]) return x;
    return from - 1;
}

// Frames of `width` x `height` pixels, row after row. Equal frames give an
// empty area (width and height 0).
template <typename Pixel>
Area differingArea(const Pixel* now, const Pixel* before, int width, int height) {
    int top = height, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const Pixel* a = now + y * width;
        const Pixel* b = before + y * width;
        if (memcmp(a, b, width * sizeof(Pixel)) == 0) continue;
        if (top == height) top = y;
        bottom = y;
        left = firstDifference(a, b, 0, left);
        right = lastDifference(a, b, right + 1, width);
    }
    if (bottom < 0) return {0, 0, 0, 0};
    return {left, top, right - left + 1, bottom - top + 1};
}

// The same, band by band: for each band of `bandRows` rows (from the top)
// in which the frames differ, the smallest rectangle holding its
// differences, in `out`, which has room for one for each band. Returns how
// many it wrote.
template <typename Pixel>
int differingBands(const Pixel* now, const Pixel* before, int width, int height, int bandRows, Area* out) {
    int count = 0;
    for (int y = 0; y < height; y += bandRows) {
        int rows = height - y < bandRows ? height - y : bandRows;
        Area area = differingArea(now + y * width, before + y * width, width, rows);
        if (area.width == 0) continue;
        area.y += y;
        out[count++] = area;
    }
    return count;
}

// As differingArea, but equal frames give a one-pixel area at the top left:
// an animation frame still needs something to show.
template <typename Pixel>
Area changedArea(const Pixel* now, const Pixel* before, int width, int height) {
    Area area = differingArea(now, before, width, height);
    return area.width ? area : Area{0, 0, 1, 1};
}

}  // namespace frontend
