// The command line of octa.
#pragma once

#include <stdint.h>

#include <string>

#include "frontend/files/formats.h"
#include "frontend/window/window.h"

namespace frontend {

enum class Mode : uint8_t {
    play,        // a window, or the terminal when there is no display
    terminal,    // the terminal even when a display is there
    record,      // an animation or a video, on the virtual clock
    screenshot,  // one frame as an indexed PNG
    trace,       // the register trace of the first passes, as text
    help,
    version,
};

struct Options {
    Mode mode = Mode::play;
    std::string path;           // --record, --screenshot or --trace ("-": standard output)
    const FileFormat* format = nullptr;  // --record or --screenshot: by the file's extension
    uint32_t frames = 360;      // --frames: how many to record (360 is the whole cycle) or trace (default 1)
    uint32_t frame = 0;         // --frame: which pass to take, counting from 0
    uint32_t scale = 0;         // --scale; 0 picks a size that fits the desktop, or 1 for a video
    uint32_t fps = 0;           // --fps: a video's frames a second; 0 for the display's own rate
    bool integerScale = false;  // --integer-scale
};

constexpr uint32_t maxFrames = 100000;
constexpr uint32_t maxFrame = 4294967295u;
constexpr uint32_t maxScale = maxWindowScale;
constexpr uint32_t maxVideoScale = 4;  // 6400x4800
constexpr uint32_t maxFps = 70;        // below the display's 70.086

// What the writer of `options.format` is given.
RecordSettings recordSettings(const Options& options);

// Parses argv[1..argc-1]. On a usage error returns false with a one-line
// message (no program name, no newline) in `error`.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// The text --help prints: every option, one line each.
const char* helpText();

// The line --version prints: the program's name and version.
const char* versionText();

}  // namespace frontend
