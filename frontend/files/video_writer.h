// A video of the 320x200 picture through FFmpeg's libraries, every VGA
// pixel a block of scale x (5 x 6) whole pixels: 1600x1200 at scale 1, 4:3
// with square pixels. Nothing is filtered; the picture is converted to the
// encoder's colours once, by the matrix the file is tagged with.
//
// H.264 and VP9 take 4:2:0 YUV, BT.709 limited range, converted here: a
// block's luma is its colour's, and a chroma sample covering two blocks is
// the mean of theirs. FFV1 takes the RGB as it is and is lossless.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "frontend/files/frame_length.h"
#include "frontend/files/output_file.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct AVIOContext;

namespace frontend {

struct VideoCodec {
    const char* encoder;  // FFmpeg's name for it: "libx264"
    const char* muxer;    // and for the container: "mp4"
    const char* name;     // for people: "H.264"
};

// Whether the installed libraries have the encoder `name`.
bool encoderAvailable(const char* name);

class VideoWriter {
public:
    explicit VideoWriter(OutputFile& out) : out_(out) {}
    ~VideoWriter() { close(); }
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Sets up the encoder and writes the file's header, for frames of
    // `frameTime` seconds each (a frame's timestamp counts them). On failure
    // `error` says why, unless the file itself failed.
    bool begin(const VideoCodec& codec, uint32_t scale, Ratio frameTime, std::string& error);
    // Frame number `index` (its time is index x frameTime), as 0xFFRRGGBB words.
    bool addFrame(const uint32_t pixels[64000], int64_t index);
    // Drains the encoder and ends the file.
    bool finish();

private:
    bool encode(const AVFrame* frame);
    void fillYuv(const uint32_t pixels[64000]);
    void fillRgb(const uint32_t pixels[64000]);
    void close();

    OutputFile& out_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    uint32_t scale_ = 1;
    bool rgb_ = false;
    bool failed_ = false;
    // One VGA pixel's colour in the encoder's terms: luma, and chroma in
    // 1/256ths.
    uint8_t y_[64000];
    int32_t cb_[64000], cr_[64000];
    // For each chroma column, the VGA columns of its two pixels.
    std::vector<uint16_t> left_, right_;
};

}  // namespace frontend
