// The smallest rectangle that holds every pixel in which two frames differ,
// for animation formats that store only what changed.
#pragma once

#include <string.h>

namespace frontend {

struct Area {
    int x, y, width, height;
};

// Frames of `width` x `height` pixels, row after row. Equal frames give a
// one-pixel area at the top left: a frame still needs something to show.
template <typename Pixel>
Area changedArea(const Pixel* now, const Pixel* before, int width, int height) {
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
    if (bottom < 0) return {0, 0, 1, 1};
    return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace frontend
