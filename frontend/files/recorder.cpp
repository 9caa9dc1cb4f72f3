/*
 * Runs the demo and passes the frames it shows to a sink that writes them to a file. recordFrames
 * opens the output, starts the sink and runs the demo; the demo calls onFrameShown, which picks
 * out the wanted frames and presses the key that ends the loop. The two sides share the one global
 * recording, and the PNG and GIF sinks share one output, so recordings can't overlap.
 */
#include "frontend/files/recorder.h"

#include "frontend/files/frame_length.h"
#include "frontend/files/gif_writer.h"
#include "frontend/files/png_writer.h"
#include "frontend/files/progress.h"
#include "frontend/runner/demo_runner.h"
#include "frontend/runner/stop.h"
#include "platform/native/adapter.h"

namespace frontend {

namespace {

struct Recording {
    uint32_t first;  // the first frame wanted
    uint32_t last;   // the last frame wanted
    uint32_t next;   // the next frame not yet taken
    bool failed;
    FrameSink* sink;
    Progress* progress;  // or null
};

Recording recording;

// Several frames can show one pass; each is taken once.
void onFrameShown(void*, int64_t pass) {
    Recording& r = recording;
    // A pass below next was taken already, and next beyond last means the recording has all it
    // wants. With first and last both 5, passes 0 to 4 only move next on, and pass 5 is taken and
    // ends the run.
    if (pass == noPass || r.next > r.last || pass < r.next) return;
    const uint32_t frame = uint32_t(pass);
    r.next = frame + 1;
    if (frame >= r.first && !r.sink->take(frame)) r.failed = true;
    if (r.progress && frame >= r.first) r.progress->update(frame - r.first + 1);
    if (frame >= r.last || r.failed) pressKey();
}

// The sinks hold whole frames: one of each for the process.
class AnimatedPng : public FrameSink {
public:
    explicit AnimatedPng(OutputFile& out) : png_(out) {}
    // Must be called before begin, which writes the count ahead of the frames.
    void setCount(uint32_t count) { count_ = count; }
    bool begin() override {
        return png_.beginAnimation(count_, uint16_t(frameLength16.numerator), uint16_t(frameLength16.denominator));
    }
    bool take(uint32_t) override {
        vga::scanoutRgb(pixels_);
        return png_.addFrame(pixels_);
    }
    bool end() override { return png_.endAnimation(); }

private:
    PngWriter png_;
    uint32_t count_ = 0;
    uint32_t pixels_[64000];
};

class LoopingGif : public FrameSink {
public:
    explicit LoopingGif(OutputFile& out) : gif_(out) {}
    void setCount(uint32_t count) { count_ = count; }
    bool take(uint32_t frame) override {
        // A frame left out is still a success; false would end the recording as failed.
        if (!gifKeepsFrame(frame, count_)) return true;
        vga::scanoutIndices(indices_);
        vga::paletteRgb(palette_);
        return gif_.addFrame(indices_, palette_, gifDelay(frame, count_));
    }
    bool end() override { return gif_.finish(); }

private:
    GifWriter gif_;
    uint32_t count_ = 0;
    uint8_t indices_[64000];
    uint32_t palette_[256];
};

}  // namespace

int recordFrames(OutputFile& out, const std::string& path, uint32_t first, uint32_t last, FrameSink& sink,
                 std::string& error, bool progress) {
    if (!out.create(path, error)) return 2;
    static Progress shown;
    Recording& r = recording;
    // next starts at 0 even when first is later, as the demo has to run through the earlier
    // passes.
    r = Recording{first, last, 0, false, &sink, progress ? &shown : nullptr};
    if (progress) shown.begin(last - first + 1);
    if (!sink.begin()) r.failed = true;
    DemoHooks hooks;
    hooks.frameShown = onFrameShown;
    if (!r.failed) runDemo(vga::ClockSource::virtualClock, hooks);
    // The order matters: the sink's end is reached only when no stop was requested, nothing failed
    // and the last frame was taken, so a partial recording is never finished off as a whole one.
    bool complete = !stopRequested() && !r.failed && r.next > r.last && sink.end();
    if (progress) shown.end();
    return out.end(complete, error);
}

// One file at a time: the output and the sinks, which hold whole frames,
// live for the process.
static OutputFile out;

int recordAnimatedPng(const std::string& path, const RecordSettings& settings, std::string& error) {
    static AnimatedPng png(out);
    // Set on each call, because the static sink is built only once. settings.frames must be at
    // least 1, as the last frame is one less in unsigned arithmetic.
    png.setCount(settings.frames);
    return recordFrames(out, path, 0, settings.frames - 1, png, error, true);
}

int recordGif(const std::string& path, const RecordSettings& settings, std::string& error) {
    static LoopingGif gif(out);
    gif.setCount(settings.frames);
    return recordFrames(out, path, 0, settings.frames - 1, gif, error, true);
}

}  // namespace frontend
