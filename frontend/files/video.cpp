/*
 * Records the demo as video through one sink shared by three codecs. recordVideo checks for the
 * encoder, sets up the sink and lets recordFrames drive it; each frame is read from the display
 * and given to the VideoWriter with its time stamp. Without a rate, display frames go out one for
 * one. With one, frames are repeated or dropped to fit.
 */
#include "frontend/files/video.h"

#include "frontend/files/frame_length.h"
#include "frontend/files/recorder.h"
#include "frontend/files/video_writer.h"
#include "platform/native/adapter.h"

namespace frontend {

namespace {

class VideoSink : public FrameSink {
public:
    explicit VideoSink(OutputFile& out) : video_(out) {}

    // Needed before each recording, since begin uses codec_ and the sink outlives the call. Only
    // the codec's address is kept, so the codec must last as long; the callers' are static.
    void set(const VideoCodec& codec, const RecordSettings& settings) {
        codec_ = &codec;
        settings_ = settings;
        next_ = 0;
        reason_.clear();
    }
    const std::string& reason() const { return reason_; }

    bool begin() override {
        // At the display's rate a frame lasts 1796/125875 s; at `rate` a
        // second, 1/rate s.
        const Ratio frameTime = settings_.rate ? Ratio{1, settings_.rate}
                                               : Ratio{frameRate.denominator, frameRate.numerator};
        return video_.begin(*codec_, settings_.scale, frameTime, reason_);
    }

    bool take(uint32_t frame) override {
        vga::scanoutRgb(pixels_);
        if (!settings_.rate) return video_.addFrame(pixels_, frame);
        // Every output frame whose instant falls while this frame shows:
        // frame f is on the display from f to f + 1 frame lengths.
        const uint64_t count = outputFrames(settings_.frames);
        // At 30 a second, output frames 0 to 3 fall in display frames 0, 2, 4 and 7, so the ones
        // between write nothing. At 100, display frame 0 is written twice. This relies on frames
        // arriving in order with no gaps, or next_ would stay behind.
        while (next_ < count && shownAt(next_) == frame)
            if (!video_.addFrame(pixels_, int64_t(next_++))) return false;
        return true;
    }

    bool end() override { return video_.finish(); }

private:
    // The display frame on screen at output frame k's instant, k / rate s.
    uint64_t shownAt(uint64_t k) const { return k * frameRate.numerator / (settings_.rate * frameRate.denominator); }
    // Output frames whose instants fall within `frames` display frames.
    uint64_t outputFrames(uint64_t frames) const {
        // Rounds up, because output frame 0 falls at instant 0: 70 display frames at 30 a second
        // come to 29.96, so 30 are written, numbered 0 to 29.
        const uint64_t scaled = frames * settings_.rate * frameRate.denominator;
        return (scaled + frameRate.numerator - 1) / frameRate.numerator;
    }

    VideoWriter video_;
    const VideoCodec* codec_ = nullptr;
    RecordSettings settings_;
    uint64_t next_ = 0;
    std::string reason_;
    uint32_t pixels_[64000];
};

int recordVideo(const std::string& path, const VideoCodec& codec, const RecordSettings& settings,
                std::string& error) {
    // Checked before the output is opened, so a missing encoder leaves the path alone.
    if (!encoderAvailable(codec.encoder)) {
        error = "cannot write " + path + ": the installed FFmpeg libraries have no " + codec.name + " encoder (" +
                codec.encoder + "); octa can write " + extensionList(true, true) + " here";
        return 2;
    }
    static OutputFile out;
    static VideoSink sink(out);
    sink.set(codec, settings);
    int status = recordFrames(out, path, 0, settings.frames - 1, sink, error, true);
    // The sink's reason is added only when the error is the bare message; one that already says
    // more is kept as it is.
    if (status == 2 && error == "cannot write " + path && !sink.reason().empty()) error += ": " + sink.reason();
    return status;
}

}  // namespace

int recordH264(const std::string& path, const RecordSettings& settings, std::string& error) {
    static const VideoCodec codec{h264Encoder, "mp4", "H.264"};
    return recordVideo(path, codec, settings, error);
}

int recordVp9(const std::string& path, const RecordSettings& settings, std::string& error) {
    static const VideoCodec codec{vp9Encoder, "webm", "VP9"};
    return recordVideo(path, codec, settings, error);
}

int recordFfv1(const std::string& path, const RecordSettings& settings, std::string& error) {
    static const VideoCodec codec{ffv1Encoder, "matroska", "FFV1"};
    return recordVideo(path, codec, settings, error);
}

}  // namespace frontend
