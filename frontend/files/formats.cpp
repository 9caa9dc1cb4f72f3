/*
 * Holds the table of file formats and answers the command line's questions from it: which row a
 * path belongs to, whether its encoder is there, and how to list the formats in a message or the
 * help. The functions read the rows in place, so a row added to the table turns up in the lookups,
 * lists and help.
 */
#include "frontend/files/formats.h"

#include <strings.h>

#include <iterator>

#include "frontend/files/recorder.h"
#include "frontend/files/screenshot.h"
#include "frontend/files/video.h"

namespace frontend {

namespace {

// Row order is the order in the lists and the help. formatOf hands out pointers into this array,
// which lasts as long as the program.
const FileFormat table[] = {
    {".png", "animated PNG, every frame", recordScreenshot, recordAnimatedPng, false, nullptr},
    {".gif", "GIF, every second frame", nullptr, recordGif, false, nullptr},
    {".mp4", "H.264 video (High profile, yuv420p)", nullptr, recordH264, true, h264Encoder},
    {".webm", "VP9 video", nullptr, recordVp9, true, vp9Encoder},
    {".mkv", "FFV1 video, lossless RGB", nullptr, recordFfv1, true, ffv1Encoder},
};

}  // namespace

const FileFormat* formatOf(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "out.gif/demo" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    for (const FileFormat& format : table)
        if (strcasecmp(path.c_str() + dot, format.extension) == 0) return &format;
    return nullptr;
}

// A format without an encoder counts as available, and encoderAvailable is not asked.
bool formatAvailable(const FileFormat& format) { return !format.encoder || encoderAvailable(format.encoder); }

namespace {

// The extensions of the rows `wanted` picks, as ".a, .b or .c".
template <typename Wanted>
std::string listOf(Wanted wanted) {
    std::string list;
    const char* last = nullptr;
    for (const FileFormat& format : table) {
        if (!wanted(format)) continue;
        // Each match is held back in `last` until another follows, so the final one can be joined
        // with "or". For .png, .gif and .mp4 the list grows to ".png, .gif" and .mp4 is added on
        // return.
        if (last) list += list.empty() ? last : std::string(", ") + last;
        last = format.extension;
    }
    // Reads on in the caller's sentence, as in "writes no files".
    if (!last) return "no";
    return list.empty() ? last : list + " or " + last;
}

}  // namespace

std::string extensionList(bool animated, bool availableOnly) {
    return listOf([&](const FileFormat& format) {
        return (animated ? format.animation : format.still) && (!availableOnly || formatAvailable(format));
    });
}

std::string videoExtensions() {
    return listOf([](const FileFormat& format) { return format.video; });
}

std::string formatHelp(int indent) {
    std::string help;
    for (const FileFormat& format : table) {
        if (!format.animation) continue;
        std::string extension = format.extension;
        // Pads to six characters to align the descriptions, but would also cut a longer extension;
        // ".webm" leaves one space.
        extension.resize(6, ' ');
        help += std::string(size_t(indent), ' ') + extension + format.what + "\n";
    }
    return help;
}

}  // namespace frontend
