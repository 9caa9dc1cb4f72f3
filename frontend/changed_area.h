// The smallest rectangle that holds every pixel in which two frames differ:
// what the window presents again, and what the animation formats store.
#pragma once

#include <string.h>

namespace frontend {

struct Area {
    int x, y, width, height;
};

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
        for (int x = 0; x < left; ++x)
            if (a[x] != b[x]) left = x;
        for (int x = width - 1; x > right; --x)
            if (a[x] != b[x]) right = x;
    }
    if (bottom < 0) return {0, 0, 0, 0};
    return {left, top, right - left + 1, bottom - top + 1};
}

// As differingArea, but equal frames give a one-pixel area at the top left:
// an animation frame still needs something to show.
template <typename Pixel>
Area changedArea(const Pixel* now, const Pixel* before, int width, int height) {
    Area area = differingArea(now, before, width, height);
    return area.width ? area : Area{0, 0, 1, 1};
}

}  // namespace frontend
