/*
 * Turns pictures into PNG files by filling buffers inside the PngWriter and handing finished
 * chunks to an OutputFile. Both kinds of file take the same path: filtered rows go into raw_,
 * deflateRaw packs them into packed_, and chunk adds the length and CRC. writeIndexed does a whole
 * file in one call. An animation needs beginAnimation, then addFrame as often as was announced,
 * then endAnimation; framesLeft_, sequence_ and previous_ carry its state between the calls.
 */
#include "frontend/files/png_writer.h"

#include <stdlib.h>
#include <string.h>

#include "frontend/files/picture.h"

namespace frontend {

namespace {

constexpr int width = pictureWidth;
constexpr int height = pictureHeight;

void putBigEndian(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Picks whichever of a (left), b (above) and c (above left) is nearest to a + b - c. Ties must go
// to a, then b, because decoders repeat the same choice. With 10, 20 and 12 the estimate is 18,
// the distances are 8, 2 and 6, and the result is 20.
uint8_t paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

}  // namespace

PngWriter::PngWriter(OutputFile& out) : out_(out) {
    // zlib reads the allocator fields during the init; null makes it use its own.
    memset(&z_, 0, sizeof z_);
    zReady_ = deflateInit2(&z_, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) == Z_OK;
}

PngWriter::~PngWriter() {
    if (zReady_) deflateEnd(&z_);
}

// The length counts the prefix and data but not the type; the CRC covers all three. The prefix
// lets addFrame put a sequence number before packed_ without copying the packed data.
bool PngWriter::chunk(const char type[4], const uint8_t* data, uint32_t size, const uint8_t* prefix,
                      uint32_t prefixSize) {
    uint8_t word[4];
    putBigEndian(word, size + prefixSize);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (prefixSize) crc = crc32(crc, prefix, prefixSize);
    if (size) crc = crc32(crc, data, size);
    out_.write(word, 4);
    out_.write(type, 4);
    if (prefixSize) out_.write(prefix, prefixSize);
    if (size) out_.write(data, size);
    putBigEndian(word, static_cast<uint32_t>(crc));
    return out_.write(word, 4);
}

bool PngWriter::signatureAndHeader(uint8_t colourType) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out_.write(signature, 8);
    uint8_t header[13];
    putBigEndian(header, width);
    putBigEndian(header + 4, height);
    header[8] = 8;            // bits per sample
    header[9] = colourType;   // 2 truecolour, 3 indexed
    header[10] = 0;           // deflate
    header[11] = 0;           // adaptive filtering
    header[12] = 0;           // no interlace
    return chunk("IHDR", header, sizeof header);
}

// Packs the rows in one call, so the output must fit packed_; anything short of Z_STREAM_END
// counts as failure. 0 can mean failure because a finished zlib stream is never empty. The reset
// lets one z_stream serve every frame.
uint32_t PngWriter::deflateRaw(uint32_t rawSize) {
    if (!zReady_ || deflateReset(&z_) != Z_OK) return 0;
    z_.next_in = raw_;
    z_.avail_in = rawSize;
    z_.next_out = packed_;
    z_.avail_out = sizeof packed_;
    if (deflate(&z_, Z_FINISH) != Z_STREAM_END) return 0;
    return static_cast<uint32_t>(sizeof packed_ - z_.avail_out);
}

bool PngWriter::writeIndexed(const uint8_t indices[64000], const uint32_t palette[256]) {
    if (!signatureAndHeader(3)) return false;
    uint8_t colours[256 * 3];
    for (int i = 0; i < 256; ++i) rgbBytes(palette[i], colours + 3 * i);
    chunk("PLTE", colours, sizeof colours);
    // Filter type 0 on every row, as is usual for indexed images.
    uint8_t* p = raw_;
    for (int y = 0; y < height; ++y) {
        *p++ = 0;
        memcpy(p, indices + y * width, width);
        p += width;
    }
    uint32_t size = deflateRaw(static_cast<uint32_t>(p - raw_));
    if (!size) return false;
    chunk("IDAT", packed_, size);
    return chunk("IEND", nullptr, 0);
}

// Each row gets the filter whose output has the smallest sum of absolute
// values taken as signed bytes, the usual cheap guess at what deflates best.
uint32_t PngWriter::packRgb(const uint32_t* pixels, Area area) {
    const int rowSize = area.width * 3;
    uint8_t* out = raw_;
    uint8_t* prior = rowBytes_[0];
    uint8_t* row = rowBytes_[1];
    // PNG takes the row above the first as zeros, and in an animation frame that is the first row
    // of its rectangle.
    memset(prior, 0, rowSize);
    for (int y = 0; y < area.height; ++y) {
        const uint32_t* source = pixels + (area.y + y) * width + area.x;
        for (int x = 0; x < area.width; ++x) rgbBytes(source[x], row + 3 * x);
        int best = 0;
        uint32_t bestCost = UINT32_MAX;
        for (int f = 0; f < 5; ++f) {
            uint8_t* c = candidates_[f];
            c[0] = uint8_t(f);
            uint32_t cost = 0;
            for (int i = 0; i < rowSize; ++i) {
                // Three bytes back is the same channel of the pixel to the left; the first pixel
                // has none and uses 0.
                int a = i >= 3 ? row[i - 3] : 0, b = prior[i], d = i >= 3 ? prior[i - 3] : 0;
                int predicted = f == 0 ? 0 : f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : paeth(a, b, d);
                uint8_t v = uint8_t(row[i] - predicted);
                c[1 + i] = v;
                // A difference of -5 is stored as 251 and costs 5.
                cost += v < 128 ? v : 256 - v;
            }
            if (cost < bestCost) bestCost = cost, best = f;
        }
        memcpy(out, candidates_[best], 1 + rowSize);
        out += 1 + rowSize;
        // The row becomes the one above as unfiltered bytes, since those are what a decoder
        // predicts from.
        uint8_t* t = prior;
        prior = row;
        row = t;
    }
    return deflateRaw(static_cast<uint32_t>(out - raw_));
}

bool PngWriter::beginAnimation(uint32_t frameCount, uint16_t delayNumerator, uint16_t delayDenominator) {
    framesLeft_ = frameCount;
    delayNumerator_ = delayNumerator;
    delayDenominator_ = delayDenominator;
    sequence_ = 0;
    first_ = true;
    if (!signatureAndHeader(2)) return false;
    uint8_t control[8];
    putBigEndian(control, frameCount);
    putBigEndian(control + 4, 0);  // plays: forever
    return chunk("acTL", control, sizeof control);
}

bool PngWriter::addFrame(const uint32_t pixels[64000]) {
    if (framesLeft_ == 0) return false;
    // After the first frame, only the rectangle that changed.
    Area area{0, 0, width, height};
    if (!first_) area = changedArea(pixels, previous_, width, height);
    memcpy(previous_, pixels, sizeof previous_);

    uint8_t control[26];
    // fcTL and fdAT share one count and IDAT takes no number: the first frame uses 0, the second 1
    // and 2, the third 3 and 4.
    putBigEndian(control, sequence_++);
    putBigEndian(control + 4, uint32_t(area.width));
    putBigEndian(control + 8, uint32_t(area.height));
    putBigEndian(control + 12, uint32_t(area.x));
    putBigEndian(control + 16, uint32_t(area.y));
    control[20] = uint8_t(delayNumerator_ >> 8);
    control[21] = uint8_t(delayNumerator_);
    control[22] = uint8_t(delayDenominator_ >> 8);
    control[23] = uint8_t(delayDenominator_);
    control[24] = 0;  // dispose: none, the next frame is drawn over this one
    control[25] = 0;  // blend: source, the rectangle replaces what is there
    chunk("fcTL", control, sizeof control);

    uint32_t size = packRgb(pixels, area);
    if (!size) return false;
    if (first_) {
        chunk("IDAT", packed_, size);  // the first frame is also the still image
    } else {
        uint8_t number[4];
        putBigEndian(number, sequence_++);
        chunk("fdAT", packed_, size, number, 4);
    }
    first_ = false;
    --framesLeft_;
    return !out_.failed();
}

bool PngWriter::endAnimation() {
    // The count is already in acTL, so an animation short of frames is refused.
    if (framesLeft_ != 0) return false;
    return chunk("IEND", nullptr, 0);
}

}  // namespace frontend
