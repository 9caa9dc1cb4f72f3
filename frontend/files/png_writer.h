// PNG files of the 320x200 picture, written with zlib: a single indexed
// frame with its palette, or an animated PNG (the acTL/fcTL/fdAT chunks) of
// truecolour frames.
//
// An animation's frames after the first hold only the rectangle that
// changed since the frame before, drawn over it (dispose none, blend
// source), so a still background costs nothing per frame. Every frame shows
// for `delayNumerator / delayDenominator` seconds.
#pragma once

#include <stdint.h>
#include <zlib.h>

#include "frontend/runner/changed_area.h"
#include "frontend/files/output_file.h"

namespace frontend {

class PngWriter {
public:
    explicit PngWriter(OutputFile& out);
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // One frame: 8-bit colour indices and the 256 colours (0xFFRRGGBB).
    bool writeIndexed(const uint8_t indices[64000], const uint32_t palette[256]);

    // An animation of exactly `frameCount` frames that loops forever.
    bool beginAnimation(uint32_t frameCount, uint16_t delayNumerator, uint16_t delayDenominator);
    // One frame as 0xFFRRGGBB words.
    bool addFrame(const uint32_t pixels[64000]);
    bool endAnimation();

private:
    bool signatureAndHeader(uint8_t colourType);
    bool chunk(const char type[4], const uint8_t* data, uint32_t size, const uint8_t* prefix = nullptr,
               uint32_t prefixSize = 0);
    // Filters the rows of `area` of the image into `raw_` and deflates them
    // into `packed_`; returns the packed size or 0 on failure.
    uint32_t packRgb(const uint32_t* pixels, Area area);
    uint32_t deflateRaw(uint32_t rawSize);

    OutputFile& out_;
    z_stream z_;
    bool zReady_ = false;
    uint32_t sequence_ = 0;
    uint32_t framesLeft_ = 0;
    uint16_t delayNumerator_ = 0, delayDenominator_ = 1;
    bool first_ = true;
    static constexpr uint32_t rawCapacity = 200 * (1 + 320 * 3);
    uint8_t raw_[rawCapacity];
    uint8_t packed_[rawCapacity + rawCapacity / 100 + 1024];
    uint8_t candidates_[5][1 + 320 * 3];
    uint8_t rowBytes_[2][320 * 3];
    uint32_t previous_[64000];
};

}  // namespace frontend
