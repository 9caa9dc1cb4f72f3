#include "frontend/files/recorder.h"

#include "frontend/files/gif_writer.h"
#include "frontend/files/png_writer.h"
#include "frontend/runner/demo_runner.h"
#include "frontend/runner/stop.h"
#include "platform/native/adapter.h"

namespace frontend {

namespace {

// A display frame, 800 x 449 dots of the 25.175 MHz clock (70.086 Hz), as
// the nearest fraction of a second that APNG can carry in 16-bit numbers:
// 533/37356 s, 1.5e-8 from the true length (100/7009 s, 70.09 Hz, would be
// a second short in six hours).
constexpr uint16_t frameDelayNumerator = 533;
constexpr uint16_t frameDelayDenominator = 37356;

struct Recording {
    uint32_t first;  // the first frame wanted
    uint32_t last;   // the last frame wanted
    uint32_t next;   // the next frame not yet taken
    bool failed;
    FrameSink* sink;
};

Recording recording;

// Several frames can show one pass; each is taken once.
void onFrameShown(void*, int64_t pass) {
    Recording& r = recording;
    if (pass == noPass || r.next > r.last || pass < r.next) return;
    const uint32_t frame = uint32_t(pass);
    r.next = frame + 1;
    if (frame >= r.first && !r.sink->take(frame)) r.failed = true;
    if (frame >= r.last || r.failed) pressKey();
}

// The sinks hold whole frames: one of each for the process.
class AnimatedPng : public FrameSink {
public:
    explicit AnimatedPng(OutputFile& out) : png_(out) {}
    void setCount(uint32_t count) { count_ = count; }
    bool begin() override { return png_.beginAnimation(count_, frameDelayNumerator, frameDelayDenominator); }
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
                 std::string& error) {
    if (!out.create(path, error)) return 2;
    Recording& r = recording;
    r = Recording{first, last, 0, false, &sink};
    if (!sink.begin()) r.failed = true;
    DemoHooks hooks;
    hooks.frameShown = onFrameShown;
    if (!r.failed) runDemo(vga::ClockSource::virtualClock, hooks);
    bool complete = !stopRequested() && !r.failed && r.next > r.last && sink.end();
    return out.end(complete, error);
}

int recordAnimation(const std::string& path, AnimationFormat format, uint32_t frames, std::string& error) {
    static OutputFile out;
    static LoopingGif gif(out);
    static AnimatedPng png(out);
    gif.setCount(frames);
    png.setCount(frames);
    FrameSink& sink = format == AnimationFormat::gif ? static_cast<FrameSink&>(gif) : png;
    return recordFrames(out, path, 0, frames - 1, sink, error);
}

}  // namespace frontend
