/*
 * Takes a screenshot as a recording of a single frame: recordFrames runs the demo to the chosen
 * pass, and the sink writes the whole PNG when handed it.
 */
#include "frontend/files/screenshot.h"

#include "frontend/files/png_writer.h"
#include "frontend/files/recorder.h"
#include "frontend/runner/demo_runner.h"
#include "platform/native/adapter.h"

namespace frontend {

namespace {

class IndexedPng : public FrameSink {
public:
    explicit IndexedPng(OutputFile& out) : png_(out) {}
    bool take(uint32_t) override {
        vga::scanoutIndices(indices_);
        vga::paletteRgb(palette_);
        return png_.writeIndexed(indices_, palette_);
    }

private:
    PngWriter png_;
    uint8_t indices_[64000];
    uint32_t palette_[256];
};

}  // namespace

int recordScreenshot(const std::string& path, const RecordSettings& settings, std::string& error) {
    static OutputFile out;
    static IndexedPng png(out);
    // With first and last the same, take is called for this pass alone, so writeIndexed runs once
    // per file.
    const uint32_t pass = firstPassLike(settings.frame);
    return recordFrames(out, path, pass, pass, png, error);
}

}  // namespace frontend
