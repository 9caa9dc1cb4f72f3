// Recording: the demo run on the model's virtual clock, as fast as the
// machine allows, with what the display shows written to a file.
//
// Frame f is the picture drawn in pass f of the loop (counting from 0),
// which the display takes over at the retrace of pass f + 1. A recording of
// N frames (0 to N - 1) therefore runs N + 1 passes; the key that ends the loop is
// pressed at the retrace that shows the last frame wanted.
#pragma once

#include <stdint.h>

#include <string>

#include "frontend/files/formats.h"
#include "frontend/files/output_file.h"

namespace frontend {

// An animated PNG of every frame, or a GIF of every second one, of frames
// 0 to settings.frames - 1: the statuses of a Writer.
int recordAnimatedPng(const std::string& path, const RecordSettings& settings, std::string& error);
int recordGif(const std::string& path, const RecordSettings& settings, std::string& error);

// What a recording writes of the frames it is handed.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Before the first frame, with the file open.
    virtual bool begin() { return true; }
    // Frame `frame` is on the display now (the model's scanout shows it).
    virtual bool take(uint32_t frame) = 0;
    // After the last frame.
    virtual bool end() { return true; }
};

// Opens `out` on `path`, runs the demo until frame `last` is on the
// display, handing frames `first` to `last` to `sink` in order, and ends
// the file: the statuses of a Writer. Stops at the first of the sink's
// calls that fails. With `progress`, a terminal on standard error is shown
// how far it is.
int recordFrames(OutputFile& out, const std::string& path, uint32_t first, uint32_t last, FrameSink& sink,
                 std::string& error, bool progress = false);

}  // namespace frontend
