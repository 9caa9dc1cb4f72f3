// Every kind of file octa writes, one row each: its extension, what it
// holds, which options it takes and the writer that makes it. The command
// line asks this table to read a file name, to word its errors and to
// list the formats in its help; a new format is a new row.
#pragma once

#include <stdint.h>

#include <string>

namespace frontend {

// What the command line gives a writer.
struct RecordSettings {
    uint32_t frames = 360;  // --record: display frames, from frame 0
    uint32_t frame = 0;     // --screenshot: which pass
    uint32_t scale = 1;     // a video: each VGA pixel becomes scale x (5 x 6) pixels
    uint32_t rate = 0;      // a video: frames a second, or 0 for one a display frame
};

// A writer: 0, 2 with a one-line `error` (nothing is left behind), or 128 +
// the signal that stopped it.
using Writer = int (*)(const std::string& path, const RecordSettings& settings, std::string& error);

struct FileFormat {
    const char* extension;  // with its dot, matched whatever the case
    const char* what;       // for the help: what the file holds
    Writer still;           // --screenshot, or null
    Writer animation;       // --record, or null
    bool video;             // takes --scale and --fps
    const char* encoder;    // the FFmpeg encoder it needs, or null
};

// The row for `path`'s extension, or null.
const FileFormat* formatOf(const std::string& path);

// Whether the installed libraries can write `format` (an FFmpeg built
// without its encoder can't).
bool formatAvailable(const FileFormat& format);

// The extensions of the formats `--record` (animated) or `--screenshot`
// writes, as a list for a sentence: ".png, .gif or .mp4". Only those
// available when `availableOnly`.
std::string extensionList(bool animated, bool availableOnly = false);

// The extensions of the video formats, the same way.
std::string videoExtensions();

// The help's lines on the formats `--record` writes, each indented by
// `indent` spaces.
std::string formatHelp(int indent);

}  // namespace frontend
