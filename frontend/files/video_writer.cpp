/*
 * Turns 320x200 pictures into a video file: each pixel is enlarged to a block, the frame goes
 * through an FFmpeg encoder, and the container's bytes reach the OutputFile through the two
 * callbacks below. The calls run begin, addFrame for each picture, then finish; close frees
 * everything and runs both before a new begin and on destruction. One frame buffer and one packet
 * are reused throughout. An encoding error latches failed_, which refuses further frames until the
 * next begin, while errors of the file itself are read from out_.
 */
#include "frontend/files/video_writer.h"

#include <math.h>
#include <string.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include "frontend/files/picture.h"

namespace frontend {

namespace {

constexpr int width = pictureWidth;
constexpr int height = pictureHeight;
constexpr int blockWidth = 5;   // output pixels a VGA pixel is wide
constexpr int blockHeight = 6;  // and high, for a 4:3 picture of square pixels

// BT.709: luma weights of red and blue; green takes the rest.
constexpr float kr = 0.2126f, kb = 0.0722f, kg = 1 - kr - kb;

// FFmpeg expects the number of bytes taken or a negative error code, so the file's plain true or
// false is translated here.
int writePacket(void* opaque, uint8_t* data, int size) {
    return static_cast<OutputFile*>(opaque)->write(data, size_t(size)) ? size : AVERROR(EIO);
}

// AVSEEK_FORCE is only a hint and is masked off. Absolute positions are the one kind served;
// relative seeks and the AVSEEK_SIZE query get ENOSYS. Success must return the new position, not
// 0.
int64_t seekPacket(void* opaque, int64_t offset, int whence) {
    if ((whence & ~AVSEEK_FORCE) != SEEK_SET || offset < 0) return AVERROR(ENOSYS);
    return static_cast<OutputFile*>(opaque)->seek(uint64_t(offset)) ? offset : AVERROR(EIO);
}

// Clamps before converting, since a value outside 0 to 255 would wrap in the cast to a byte.
uint8_t rounded(float v) { return uint8_t(lrintf(v < 0 ? 0 : v > 255 ? 255 : v)); }

// The encoder's options for a picture of flat areas and hard edges, at a
// quality that keeps every colour within 40 dB.
void setOptions(const VideoCodec& codec, AVCodecContext* c, AVDictionary** options) {
    // The codec is told apart by its FFmpeg encoder name, and a name matching none of the three
    // keeps that encoder's defaults.
    if (strcmp(codec.encoder, "libx264") == 0) {
        av_dict_set(options, "profile", "high", 0);
        av_dict_set(options, "preset", "fast", 0);
        av_dict_set(options, "crf", "18", 0);
    } else if (strcmp(codec.encoder, "libvpx-vp9") == 0) {
        // With a nonzero bit rate libvpx would treat crf as a limit on quality under that rate, so
        // the rate has to be cleared for crf alone to decide.
        c->bit_rate = 0;  // constant quality
        av_dict_set(options, "crf", "30", 0);
        av_dict_set(options, "deadline", "good", 0);
        av_dict_set(options, "cpu-used", "5", 0);
        av_dict_set(options, "row-mt", "1", 0);
    } else if (strcmp(codec.encoder, "ffv1") == 0) {
        // Slices and their checksums belong to version 3 of FFV1, so this level goes together with
        // slicecrc and the slice count.
        av_dict_set(options, "level", "3", 0);
        av_dict_set(options, "slicecrc", "1", 0);
        c->slices = 16;  // threads encode slices apart
    }
}

}  // namespace

bool encoderAvailable(const char* name) { return avcodec_find_encoder_by_name(name) != nullptr; }

bool VideoWriter::begin(const VideoCodec& codec, uint32_t scale, Ratio frameTime, std::string& error) {
    close();
    av_log_set_level(AV_LOG_QUIET);  // octa says what went wrong in its own words
    scale_ = scale;
    failed_ = false;
    // Returns false so that a caller can return its result directly. What has been allocated so
    // far stays in the members for close to free.
    auto refuse = [&](const char* what) {
        error = std::string(codec.name) + ": " + what;
        failed_ = true;
        return false;
    };
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec.encoder);
    if (!encoder) return refuse("the installed FFmpeg libraries have no encoder for it");
    // Decides both the pixel format chosen below and which fill function addFrame calls; the two
    // must agree.
    rgb_ = encoder->id == AV_CODEC_ID_FFV1;
    if (avformat_alloc_output_context2(&format_, nullptr, codec.muxer, nullptr) < 0 || !format_)
        return refuse("the installed FFmpeg libraries can't write its container");

    const int bufferSize = 1 << 16;
    auto* buffer = static_cast<uint8_t*>(av_malloc(bufferSize));
    const bool seekable = out_.way() != OutputFile::Way::direct;
    io_ = avio_alloc_context(buffer, bufferSize, 1, &out_, nullptr, writePacket, seekable ? seekPacket : nullptr);
    if (!io_) {
        // The I/O context takes charge of the buffer only once it exists, so on this path it is
        // freed by hand.
        av_free(buffer);
        return refuse("out of memory");
    }
    io_->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;

    encoder_ = avcodec_alloc_context3(encoder);
    if (!encoder_) return refuse("out of memory");
    encoder_->width = int(width * blockWidth * scale);
    encoder_->height = int(height * blockHeight * scale);
    // One tick is one frame, so a frame's index serves as its timestamp. At 125875/1796 frames a
    // second the time base is 1796/125875, and frame 100 falls at about 1.427 s.
    encoder_->time_base = AVRational{int(frameTime.numerator), int(frameTime.denominator)};
    encoder_->framerate = AVRational{int(frameTime.denominator), int(frameTime.numerator)};
    encoder_->sample_aspect_ratio = AVRational{1, 1};
    encoder_->thread_count = 0;  // as many as there are cores
    if (rgb_) {
        encoder_->pix_fmt = AV_PIX_FMT_0RGB32;  // the scanout's words as they are
        encoder_->colorspace = AVCOL_SPC_RGB;
        encoder_->color_range = AVCOL_RANGE_JPEG;
        encoder_->color_trc = AVCOL_TRC_IEC61966_2_1;
    } else {
        encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder_->colorspace = AVCOL_SPC_BT709;
        encoder_->color_range = AVCOL_RANGE_MPEG;
        encoder_->color_trc = AVCOL_TRC_BT709;
    }
    encoder_->color_primaries = AVCOL_PRI_BT709;
    // Some containers keep the codec's headers once in the file header instead of in the packets.
    // The flag has to be set before the encoder opens, because that is when those headers are
    // made.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    setOptions(codec, encoder_, &options);
    int opened = avcodec_open2(encoder_, encoder, &options);
    // Opening removes the entries it used and leaves the rest, so the dictionary is freed whether
    // or not it succeeded.
    av_dict_free(&options);
    if (opened < 0) return refuse("the encoder would not start");

    stream_ = avformat_new_stream(format_, nullptr);
    if (!stream_ || avcodec_parameters_from_context(stream_->codecpar, encoder_) < 0) return refuse("out of memory");
    // This is a request: writing the header may replace it with a time base the container prefers,
    // which is why encode rescales each packet.
    stream_->time_base = encoder_->time_base;
    stream_->avg_frame_rate = stream_->r_frame_rate = encoder_->framerate;
    stream_->sample_aspect_ratio = encoder_->sample_aspect_ratio;

    // A pipe can't be gone back over: an MP4 there comes in fragments,
    // each with its own index, instead of one index at the end.
    AVDictionary* muxing = nullptr;
    if (!seekable) av_dict_set(&muxing, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    int header = avformat_write_header(format_, &muxing);
    av_dict_free(&muxing);
    if (header < 0) {
        // The file holds its own error, so `error` is left alone. frame_ is still null here, which
        // makes addFrame and finish refuse.
        if (out_.failed()) return false;
        return refuse("the container would not start");
    }

    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) return refuse("out of memory");
    frame_->format = encoder_->pix_fmt;
    frame_->width = encoder_->width;
    frame_->height = encoder_->height;
    frame_->color_range = encoder_->color_range;
    frame_->colorspace = encoder_->colorspace;
    frame_->color_primaries = encoder_->color_primaries;
    frame_->color_trc = encoder_->color_trc;
    if (av_frame_get_buffer(frame_, 0) < 0) return refuse("out of memory");
    // The VGA columns under each chroma sample's two.
    const int block = blockWidth * int(scale_);
    left_.resize(size_t(frame_->width / 2));
    right_.resize(left_.size());
    // At scale 1 a block is 5 wide, so chroma column 2 covers output pixels 4 and 5, giving VGA
    // columns 0 and 1. At an even scale both pixels fall in the same block.
    for (size_t x = 0; x < left_.size(); ++x) {
        left_[x] = uint16_t(2 * x / size_t(block));
        right_[x] = uint16_t((2 * x + 1) / size_t(block));
    }
    return !out_.failed();
}

void VideoWriter::fillRgb(const uint32_t pixels[64000]) {
    const int outWidth = frame_->width, rows = blockHeight * int(scale_);
    const int block = blockWidth * int(scale_);
    for (int y = 0; y < height; ++y) {
        // Rows are linesize bytes apart, which can be more than the visible width because FFmpeg
        // pads them, so the rows are addressed and copied one by one.
        auto* first = reinterpret_cast<uint32_t*>(frame_->data[0] + ptrdiff_t(y) * rows * frame_->linesize[0]);
        for (int x = 0; x < width; ++x) {
            const uint32_t colour = pixels[y * width + x] & 0xFFFFFFu;
            for (int i = 0; i < block; ++i) first[x * block + i] = colour;
        }
        for (int r = 1; r < rows; ++r)
            memcpy(frame_->data[0] + (ptrdiff_t(y) * rows + r) * frame_->linesize[0], first, size_t(outWidth) * 4);
    }
}

void VideoWriter::fillYuv(const uint32_t pixels[64000]) {
    // Each VGA pixel's colour once, as BT.709 limited-range Y'CbCr; the
    // chroma in 1/256ths, to be rounded once two blocks' are added.
    for (int i = 0; i < width * height; ++i) {
        const float r = float(pixels[i] >> 16 & 0xFF), g = float(pixels[i] >> 8 & 0xFF), b = float(pixels[i] & 0xFF);
        const float luma = kr * r + kg * g + kb * b;  // 0 to 255
        // Limited range puts black at 16 and white at 16 + 219 = 235.
        y_[i] = rounded(16 + luma * (219.0f / 255));
        // The divisor scales the difference to at most 127.5 either way, then 224/255 brings it to
        // 112. Pure blue gives 128 + 112 = 240, stored as 61440.
        cb_[i] = int32_t(lrintf(256 * (128 + (b - luma) / (2 * (1 - kb)) * (224.0f / 255))));
        cr_[i] = int32_t(lrintf(256 * (128 + (r - luma) / (2 * (1 - kr)) * (224.0f / 255))));
    }
    const int block = blockWidth * int(scale_), rows = blockHeight * int(scale_);
    const int outWidth = frame_->width, chromaWidth = outWidth / 2;
    for (int y = 0; y < height; ++y) {
        uint8_t* luma = frame_->data[0] + ptrdiff_t(y) * rows * frame_->linesize[0];
        for (int x = 0; x < width; ++x) memset(luma + x * block, y_[y * width + x], size_t(block));
        for (int r = 1; r < rows; ++r)
            memcpy(frame_->data[0] + (ptrdiff_t(y) * rows + r) * frame_->linesize[0], luma, size_t(outWidth));
        // A chroma sample covers two columns, which may lie in two blocks,
        // and two rows, which lie in one (a block's height is even).
        for (int plane = 1; plane <= 2; ++plane) {
            const int32_t* row = (plane == 1 ? cb_ : cr_) + y * width;
            uint8_t* first = frame_->data[plane] + ptrdiff_t(y) * (rows / 2) * frame_->linesize[plane];
            for (int x = 0; x < chromaWidth; ++x) {
                const int32_t sum = row[left_[x]] + row[right_[x]];  // 1/512ths
                // Adding 256, half of 512, rounds to nearest. Pure blue beside grey sums 61440 +
                // 32768 = 94208, which gives 184, midway between 240 and 128.
                first[x] = uint8_t(sum <= 0 ? 0 : sum >= 255 * 512 ? 255 : (sum + 256) >> 9);
            }
            for (int r = 1; r < rows / 2; ++r)
                memcpy(frame_->data[plane] + (ptrdiff_t(y) * (rows / 2) + r) * frame_->linesize[plane], first,
                       size_t(chromaWidth));
        }
    }
}

bool VideoWriter::addFrame(const uint32_t pixels[64000], int64_t index) {
    if (failed_ || !frame_) return false;
    // The encoder may still hold a reference to the previous picture's buffer. This gives the
    // frame a buffer of its own in that case, so it must come before the fill functions read the
    // data pointers.
    if (av_frame_make_writable(frame_) < 0) return failed_ = true, false;
    if (rgb_)
        fillRgb(pixels);
    else
        fillYuv(pixels);
    frame_->pts = index;
    return encode(frame_);
}

// Sends `frame` (null: the end) and writes every packet the encoder has.
bool VideoWriter::encode(const AVFrame* frame) {
    if (avcodec_send_frame(encoder_, frame) < 0) return failed_ = true, false;
    for (;;) {
        int got = avcodec_receive_packet(encoder_, packet_);
        // EAGAIN means the encoder wants another frame first, and EOF that it is drained after the
        // null frame. Neither is an error, and a frame may well yield no packet yet.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
        if (got < 0) return failed_ = true, false;
        // One tick of the encoder's time base, so it has to be set before the rescaling.
        if (packet_->duration == 0) packet_->duration = 1;
        av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        // The muxer takes over the packet's data and leaves packet_ blank, ready for the next
        // receive.
        if (av_interleaved_write_frame(format_, packet_) < 0) return failed_ = true, false;
    }
    return !out_.failed();
}

bool VideoWriter::finish() {
    if (failed_ || !frame_) return false;
    // A fragmented MP4's trailer returns the size of its last index, not 0.
    bool ok = encode(nullptr) && av_write_trailer(format_) >= 0;
    // Pushes what is still in the I/O buffer to the file, so that the check below also sees a
    // failure of these last bytes.
    avio_flush(io_);
    return ok && !out_.failed();
}

// Works after a begin that stopped at any point, and repeatedly, since null members are passed
// over and freed ones become null. It writes no trailer; only finish completes the file.
void VideoWriter::close() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&encoder_);
    if (format_) {
        avformat_free_context(format_);
        format_ = nullptr;
    }
    // The stream was owned by the format context and went with it.
    stream_ = nullptr;
    if (io_) {
        // Freeing the I/O context does not free its buffer. The pointer is taken from the context
        // because FFmpeg may have replaced the buffer that begin allocated.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

}  // namespace frontend
