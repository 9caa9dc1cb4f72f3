/*
 * Fits a 320x200 picture into an output of another size as a centred 4:3 area, with zero words
 * around it. resize() works out the area and the source column and row for each of its pixels;
 * scale() only looks them up, so resize() has to run first, with the size of the buffer given to
 * scale().
 */
#include "frontend/scaler.h"

#include <string.h>

namespace frontend {

void Scaler::resize(int width, int height, bool integerScale) {
    outWidth_ = width;
    outHeight_ = height;
    // The largest 4:3 area that fits: width w and height w * 3 / 4.
    int w = width, h = height;
    if (integerScale && width >= 320 && height >= 240) {
        // The smaller factor decides: 1000 x 500 allows 3 across but 2 down, so the area is 640 x
        // 480.
        int s = width / 320 < height / 240 ? width / 320 : height / 240;
        w = 320 * s;
        h = 240 * s;
    } else if (w * 3 > h * 4) {
        w = h * 4 / 3;
    } else {
        h = w * 3 / 4;
    }
    left_ = (width - w) / 2;
    top_ = (height - h) / 2;
    sourceColumn_.resize(w > 0 ? w : 0);
    sourceRow_.resize(h > 0 ? h : 0);
    // The source pixel under each output pixel's centre.
    for (int x = 0; x < w; ++x) sourceColumn_[x] = static_cast<uint16_t>((2 * x + 1) * 320 / (2 * w));
    for (int y = 0; y < h; ++y) sourceRow_[y] = static_cast<uint8_t>((2 * y + 1) * 200 / (2 * h));
}

void Scaler::scale(const uint32_t* picture, uint32_t* out, int pitch) const {
    auto row = [&](int y) { return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + y * pitch); };
    const int w = width(), h = height();
    for (int y = 0; y < top_; ++y) memset(row(y), 0, outWidth_ * sizeof(uint32_t));
    for (int y = 0; y < h; ++y) {
        uint32_t* line = row(top_ + y);
        memset(line, 0, left_ * sizeof(uint32_t));
        memset(line + left_ + w, 0, (outWidth_ - left_ - w) * sizeof(uint32_t));
        // Enlarged rows repeat their source row, so the finished line above is copied instead of
        // being looked up again.
        if (y > 0 && sourceRow_[y] == sourceRow_[y - 1]) {
            memcpy(line + left_, row(top_ + y - 1) + left_, w * sizeof(uint32_t));
            continue;
        }
        const uint32_t* source = picture + 320 * sourceRow_[y];
        uint32_t* dest = line + left_;
        for (int x = 0; x < w; ++x) dest[x] = source[sourceColumn_[x]];
    }
    for (int y = top_ + h; y < outHeight_; ++y) memset(row(y), 0, outWidth_ * sizeof(uint32_t));
}

}  // namespace frontend
