// A looping GIF of the 320x200 picture through giflib, the DAC as its
// colour table.
//
// The first frame's palette is the global colour table; a frame whose
// palette differs from it carries its own. A frame with the same palette as
// the frame before holds only the rectangle of indices that changed and is
// drawn over it (disposal: leave in place).
#pragma once

#include <stdint.h>

#include "frontend/files/output_file.h"

struct GifFileType;
struct ColorMapObject;

namespace frontend {

// GIF delays are in hundredths of a second and browsers show anything under
// 2/100 s for 1/10 s, so a recording keeps every second frame of the
// 70.086 Hz display: frame f of `count` is kept when f is even, except that
// a last odd frame is folded into the kept frame before it (a kept frame of
// one display frame would be too short to show).
bool gifKeepsFrame(uint32_t frame, uint32_t count);
// How long kept frame `frame` shows, in hundredths of a second: the time up
// to the next kept frame (or the end), rounded so that the delays add up to
// the true length of the recording.
uint16_t gifDelay(uint32_t frame, uint32_t count);

class GifWriter {
public:
    explicit GifWriter(OutputFile& out) : out_(out) {}
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Indices, the 256 colours as 0xFFRRGGBB, and the frame's delay.
    bool addFrame(const uint8_t indices[64000], const uint32_t palette[256], uint16_t delay);
    bool finish();

private:
    bool start(const uint32_t palette[256]);
    // Remembers that the file can't be completed; returns false.
    bool fail() {
        failed_ = true;
        return false;
    }

    OutputFile& out_;
    GifFileType* gif_ = nullptr;
    ColorMapObject* global_ = nullptr;
    ColorMapObject* local_ = nullptr;
    bool failed_ = false;
    uint32_t globalPalette_[256];
    uint32_t previousPalette_[256];
    uint8_t previous_[64000];
};

}  // namespace frontend
