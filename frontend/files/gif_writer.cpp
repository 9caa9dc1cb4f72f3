/*
 * Encodes a sequence of indexed pictures as GIF blocks, which giflib passes through a callback to
 * an OutputFile. The first addFrame call opens the encoder and writes the header, and finish
 * writes the end; committing the output is left to the caller. Dropping frames and choosing delays
 * is the caller's part too: addFrame neither skips pictures nor checks the delay it is given.
 */
#include "frontend/files/gif_writer.h"

#include <gif_lib.h>
#include <string.h>

#include "frontend/files/frame_length.h"
#include "frontend/files/picture.h"
#include "frontend/runner/changed_area.h"

namespace frontend {

namespace {

constexpr int width = pictureWidth;
constexpr int height = pictureHeight;

// Hundredths of a second from the start to display frame f, each frame as
// long as in the animated PNG, rounded to the nearest.
uint32_t centisecondsAt(uint32_t f) {
    constexpr uint64_t n = frameLength16.numerator, d = frameLength16.denominator;
    // Adding d before dividing by 2d rounds to nearest: frames 2, 4, 6 and 8 start at 3, 6, 9 and
    // 11.
    return static_cast<uint32_t>((uint64_t(f) * 200 * n + d) / (2 * d));
}

int writeToFile(GifFileType* gif, const GifByteType* data, int size) {
    auto* out = static_cast<OutputFile*>(gif->UserData);
    // A count short of size is how giflib learns that the write failed.
    return out->write(data, static_cast<size_t>(size)) ? size : 0;
}

void fillMap(ColorMapObject* map, const uint32_t palette[256]) {
    for (int i = 0; i < 256; ++i) {
        uint8_t rgb[3];
        rgbBytes(palette[i], rgb);
        map->Colors[i] = GifColorType{rgb[0], rgb[1], rgb[2]};
    }
}

}  // namespace

bool gifKeepsFrame(uint32_t frame, uint32_t count) {
    if (frame >= count || frame % 2) return false;
    // With count 5, frames 0 and 2 are kept and 4 is folded into 2; a lone frame 0 stays.
    return frame == 0 || frame + 1 < count;
}

uint16_t gifDelay(uint32_t frame, uint32_t count) {
    uint32_t end = frame + 2;
    if (end + 1 >= count || count == 1) end = count;  // the last kept frame runs to the end
    // Subtracting rounded times, not rounding each length, keeps errors from adding up: frame 2 of
    // 5 gets 7 - 3 = 4.
    return static_cast<uint16_t>(centisecondsAt(end) - centisecondsAt(frame));
}

GifWriter::~GifWriter() {
    int error = 0;
    // Still set only if finish didn't close it. Closing writes to out_, which must therefore
    // outlive this object.
    if (gif_) EGifCloseFile(gif_, &error);
    if (global_) GifFreeMapObject(global_);
    if (local_) GifFreeMapObject(local_);
}

bool GifWriter::start(const uint32_t palette[256]) {
    int error = 0;
    gif_ = EGifOpen(&out_, writeToFile, &error);
    global_ = GifMakeMapObject(256, nullptr);
    local_ = GifMakeMapObject(256, nullptr);
    if (!gif_ || !global_ || !local_) return false;
    // Extensions need GIF89a, and the version goes out with the screen descriptor, so it is set
    // before that.
    EGifSetGifVersion(gif_, true);
    fillMap(global_, palette);
    memcpy(globalPalette_, palette, sizeof globalPalette_);
    if (EGifPutScreenDesc(gif_, width, height, 8, 0, global_) != GIF_OK) return false;
    // The application extension that makes browsers loop forever.
    static const GifByteType netscape[] = "NETSCAPE2.0";
    // Sub-block number 1, then a 16-bit repeat count, low byte first; 0 means endless.
    static const GifByteType loopForever[3] = {1, 0, 0};
    return EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif_, 11, netscape) == GIF_OK &&
           EGifPutExtensionBlock(gif_, 3, loopForever) == GIF_OK && EGifPutExtensionTrailer(gif_) == GIF_OK;
}

bool GifWriter::addFrame(const uint8_t indices[64000], const uint32_t palette[256], uint16_t delay) {
    if (failed_) return false;
    bool first = !gif_;
    if (first && !start(palette)) return fail();

    // A new palette redraws the whole frame; otherwise only what changed.
    Area area{0, 0, width, height};
    // previousPalette_ and previous_ hold nothing before the first frame, hence the test of first.
    if (!first && memcmp(palette, previousPalette_, sizeof previousPalette_) == 0)
        area = changedArea(indices, previous_, width, height);
    memcpy(previous_, indices, sizeof previous_);
    memcpy(previousPalette_, palette, sizeof previousPalette_);

    GraphicsControlBlock control = {};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    // A graphics control extension applies to the image after it, so it precedes the descriptor.
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK) return fail();

    ColorMapObject* map = nullptr;
    // Compared with the global table, not the previous frame's: a return to the first palette
    // needs no local table.
    if (memcmp(palette, globalPalette_, sizeof globalPalette_) != 0) {
        fillMap(local_, palette);
        map = local_;
    }
    if (EGifPutImageDesc(gif_, area.x, area.y, area.width, area.height, false, map) != GIF_OK)
        return fail();
    for (int y = area.y; y < area.y + area.height; ++y)
        if (EGifPutLine(gif_, const_cast<GifPixelType*>(indices + y * width + area.x), area.width) != GIF_OK)
            return fail();
    return !out_.failed();
}

bool GifWriter::finish() {
    if (!gif_ || failed_) return false;
    int error = 0;
    bool ok = EGifCloseFile(gif_, &error) == GIF_OK;
    // Cleared even on failure, so that the destructor doesn't close it again.
    gif_ = nullptr;
    return ok && !out_.failed();
}

}  // namespace frontend
