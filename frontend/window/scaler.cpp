/*
 * Builds lookup tables for one output size, then copies picture pixels through them. resize has to
 * run before scale or scaleArea, which only read the tables. scale blackens the borders and leaves
 * the picture itself to scaleArea, which finds the output rectangle of an area from the
 * first-column and first-row tables.
 */
#include "frontend/window/scaler.h"

#include <string.h>

namespace frontend {

void Scaler::resize(int width, int height, bool integerScale) {
    outWidth_ = width;
    outHeight_ = height;
    // The largest 4:3 area that fits: width w and height w * 3 / 4.
    int w = width, h = height;
    if (integerScale && width >= 320 && height >= 240) {
        // The smaller multiple fits both ways: 1000x500 gives 3 and 2, so 640x480.
        int s = width / 320 < height / 240 ? width / 320 : height / 240;
        w = 320 * s;
        h = 240 * s;
    } else if (w * 3 > h * 4) {
        w = h * 4 / 3;
    } else {
        h = w * 3 / 4;
    }
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    left_ = (width - w) / 2;
    top_ = (height - h) / 2;
    sourceColumn_.resize(w);
    sourceRow_.resize(h);
    // The source pixel under each output pixel's centre.
    for (int x = 0; x < w; ++x) sourceColumn_[x] = static_cast<uint16_t>((2 * x + 1) * 320 / (2 * w));
    // Doubling keeps the half pixel of the centre in integers: with h = 480, row 1 gives 600 / 960
    // = 0 and row 2 gives 1000 / 960 = 1.
    for (int y = 0; y < h; ++y) sourceRow_[y] = static_cast<uint8_t>((2 * y + 1) * 200 / (2 * h));
    columnRepeat_ = w % 320 == 0 ? w / 320 : 0;
    firstColumn_.resize(321);
    firstRow_.resize(201);
    // One pass is enough, as sourceColumn_ never decreases. Entry 320 becomes w, the end of an
    // area that reaches the right edge. A source column skipped in shrinking gets the same entry
    // as the next, hence an empty range.
    for (int c = 0, x = 0; c <= 320; ++c) {
        while (x < w && sourceColumn_[x] < c) ++x;
        firstColumn_[c] = static_cast<uint16_t>(x);
    }
    for (int r = 0, y = 0; r <= 200; ++r) {
        while (y < h && sourceRow_[y] < r) ++y;
        firstRow_[r] = static_cast<uint16_t>(y);
    }
}

void Scaler::scale(const uint32_t* picture, uint32_t* out, int pitch) const {
    auto row = [&](int y) { return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + y * pitch); };
    const int w = width(), h = height();
    for (int y = 0; y < top_; ++y) memset(row(y), 0, outWidth_ * sizeof(uint32_t));
    for (int y = 0; y < h; ++y) {
        uint32_t* line = row(top_ + y);
        memset(line, 0, left_ * sizeof(uint32_t));
        memset(line + left_ + w, 0, (outWidth_ - left_ - w) * sizeof(uint32_t));
    }
    for (int y = top_ + h; y < outHeight_; ++y) memset(row(y), 0, outWidth_ * sizeof(uint32_t));
    scaleArea(picture, out, pitch, {0, 0, 320, 200});
}

Area Scaler::scaleArea(const uint32_t* picture, uint32_t* out, int pitch, Area area) const {
    const int x0 = firstColumn_[area.x], x1 = firstColumn_[area.x + area.width];
    const int y0 = firstRow_[area.y], y1 = firstRow_[area.y + area.height];
    const size_t bytes = (x1 - x0) * sizeof(uint32_t);
    uint8_t* first = reinterpret_cast<uint8_t*>(out) + (top_ + y0) * pitch + (left_ + x0) * sizeof(uint32_t);
    for (int y = y0; y < y1; ++y) {
        uint32_t* dest = reinterpret_cast<uint32_t*>(first + (y - y0) * pitch);
        // The row above is already written by this call; y > y0 also keeps the index from reaching
        // -1.
        if (y > y0 && sourceRow_[y] == sourceRow_[y - 1]) {
            memcpy(dest, reinterpret_cast<uint8_t*>(dest) - pitch, bytes);
            continue;
        }
        const uint32_t* source = picture + 320 * sourceRow_[y];
        // Where every source column shows as two or three window columns
        // (640 and 960 wide), without the table.
        if (columnRepeat_ == 2) {
            for (int c = area.x; c < area.x + area.width; ++c, dest += 2) dest[0] = dest[1] = source[c];
        } else if (columnRepeat_ == 3) {
            for (int c = area.x; c < area.x + area.width; ++c, dest += 3) dest[0] = dest[1] = dest[2] = source[c];
        } else {
            for (int x = x0; x < x1; ++x) dest[x - x0] = source[sourceColumn_[x]];
        }
    }
    return {left_ + x0, top_ + y0, x1 - x0, y1 - y0};
}

}  // namespace frontend
