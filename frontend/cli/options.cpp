/*
 * Turns the command line into an Options record or a one-line error, and holds the help and
 * version texts. parseOptions works in two stages: a loop looks each argument up in a table,
 * stores its value and marks it in `seen`; then a chain of checks refuses wrong combinations and
 * the mode is chosen. Those checks ask `seen` whether an option was given, since a stored value
 * may equal the default. What a file name allows comes from the format table in
 * frontend/files/formats.h, which also supplies the extension lists in the messages.
 */
#include "frontend/cli/options.h"

#include <string.h>

#include <algorithm>
#include <iterator>

namespace frontend {

// The text is built on the first call and kept in a static, so the returned pointer stays good.
// The indent of 21 given to formatHelp is the column where the option descriptions start.
const char* helpText() {
    static const std::string text =
        std::string("usage: octa [option]...\n"
                    "Plays the demo in a window, or in this terminal when there is no display;\n"
                    "any key ends it, Alt+Enter toggles fullscreen in the window.\n"
                    "  --record FILE      write the demo to FILE and exit, as its extension says:\n") +
        formatHelp(21) +
        "  --frames N         with --record: how many frames to record (default 360, the whole cycle);\n"
        "                     with --trace: how many passes to trace (default 1)\n"
        "  --fps N            with --record of a video: N frames a second (1 to 70), each the frame on the\n"
        "                     display at its instant (default: one a display frame, 70.086 a second)\n"
        "  --screenshot FILE  write one frame as an indexed " + extensionList(false) + " and exit\n"
        "  --frame N          with --screenshot: the frame drawn in pass N, counting from 0 (default 0)\n"
        "  --trace FILE       write every hardware access of the first passes as text (- for standard output) and exit\n"
        "  --terminal         play in this terminal even when a display is available\n"
        "  --scale N          window: start at N times 320x240 (1 to 16);\n"
        "                     video: each pixel a block of N times 5x6 (1 to 4, default 1: 1600x1200)\n"
        "  --integer-scale    window: scale by whole numbers only\n"
        "  --help             show this help and exit\n"
        "  --version          show the version and exit\n";
    return text.c_str();
}

// OCTA_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
const char* versionText() { return "octa " OCTA_VERSION "\n"; }

// A decimal number in [low, high], digits only.
static bool parseNumber(const char* text, uint32_t low, uint32_t high, uint32_t& out) {
    // Without this, an empty text would count as 0 and pass wherever `low` is 0, as for --frame.
    if (!*text) return false;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + uint64_t(*p - '0');
        // Checked at each digit, so `value` never exceeds 32 bits before the next multiplication
        // and no length of input can overflow it. With `high` 70, "700" goes 7, 70, 700 and is
        // refused.
        if (value > high) return false;
    }
    // The lower bound has to wait for the last digit: "05" passes through 0 on its way to 5.
    if (value < low) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

RecordSettings recordSettings(const Options& options) {
    RecordSettings settings;
    settings.frames = options.frames;
    settings.frame = options.frame;
    // 0 means that no --scale was given, and a video then gets 1. A rate of 0 is passed on as it
    // is, since it has a meaning of its own to the writer.
    settings.scale = options.scale ? options.scale : 1;
    settings.rate = options.fps;
    return settings;
}

bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    // Old contents are dropped first. After a failure the record may be partly filled, so it is
    // only to be used when this returns true.
    options = Options{};
    std::string arg;
    // The value of `arg`, a whole number from `low` to `high`.
    auto number = [&](const std::string& value, uint32_t low, uint32_t high, uint32_t& out) {
        // `arg` is captured by reference, so the message names the option being read at the time
        // of the call.
        if (parseNumber(value.c_str(), low, high, out)) return true;
        error = arg + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
                value + "'";
        return false;
    };
    // The values index `seen`, so optionCount must stay last. A new option needs an entry here, a
    // row in the table and, if it takes a value, a case in the switch.
    enum { record, frames, fps, screenshot, frame, trace, terminal, scale, integerScale, help, version, optionCount };
    bool seen[optionCount] = {};
    for (int i = 1; i < argc; ++i) {
        arg = argv[i];
        // "--" ends the options, as everywhere; octa takes no other words.
        if (arg == "--") {
            if (i + 1 == argc) break;
            error = "unexpected argument '" + std::string(argv[i + 1]) + "'";
            return false;
        }
        std::string value;
        bool inlineValue = false;
        if (arg.compare(0, 2, "--") == 0) {
            // Cuts at the first `=`, so "--record=a=b.gif" gives "--record" and "a=b.gif".
            // `inlineValue` is kept apart from `value` because "--record=" does give a value, an
            // empty one.
            size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg.resize(eq);
                inlineValue = true;
            }
        }
        static const struct {
            const char* name;
            int id;
            bool takesValue;
        } table[] = {
            {"--record", record, true},   {"--frames", frames, true}, {"--screenshot", screenshot, true},
            {"--frame", frame, true},     {"--trace", trace, true},   {"--terminal", terminal, false},
            {"--scale", scale, true},     {"--integer-scale", integerScale, false}, {"--help", help, false},
            {"--version", version, false}, {"--fps", fps, true},
        };
        int id = -1;
        bool takesValue = false;
        for (const auto& entry : table)
            if (arg == entry.name) id = entry.id, takesValue = entry.takesValue;
        if (id < 0) {
            // An empty argument and a lone "-" count as words, not options. The message quotes
            // argv[i], because `arg` may have lost its "=value" part.
            bool word = arg.empty() || arg[0] != '-' || arg == "-";
            error = (word ? "unexpected argument '" : "unknown option '") + std::string(argv[i]) + "'";
            return false;
        }
        if (seen[id]) {
            error = arg + " given twice";
            return false;
        }
        seen[id] = true;
        if (takesValue && !inlineValue) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            // Takes the next argument whatever it looks like and steps the loop past it. In
            // "--frames --help" the second word is thus refused as a number, not read as an
            // option.
            value = argv[++i];
        } else if (!takesValue && inlineValue) {
            error = arg + " takes no value";
            return false;
        }
        switch (id) {
            case record:
            case screenshot:
            case trace:
                if (value.empty()) {
                    error = arg + " needs a file name";
                    return false;
                }
                // An option where the name should be: the name is missing
                // (a file of such a name is ./--name, or given after `=`).
                if (!inlineValue && value.compare(0, 2, "--") == 0) {
                    error = arg + " needs a file name; '" + value + "' is an option";
                    return false;
                }
                options.path = value;
                // A null format is no error yet: --trace takes any name, and the other two modes
                // check it at the end.
                options.format = formatOf(value);
                break;
            case frames: if (!number(value, 1, maxFrames, options.frames)) return false; break;
            case frame: if (!number(value, 0, maxFrame, options.frame)) return false; break;
            case scale: if (!number(value, 1, maxScale, options.scale)) return false; break;
            case fps: if (!number(value, 1, maxFps, options.fps)) return false; break;
            case integerScale: options.integerScale = true; break;
            default: break;
        }
    }

    if (seen[help] || seen[version]) {
        const char* name = seen[help] ? "--help" : "--version";
        // Counts every option given, so "--help --scale 2" is refused, and so is --help with
        // --version.
        if (std::count(std::begin(seen), std::end(seen), true) > 1) {
            error = std::string(name) + " takes no other options";
            return false;
        }
        options.mode = seen[help] ? Mode::help : Mode::version;
        return true;
    }
    if (seen[record] + seen[screenshot] + seen[trace] > 1) {
        error = seen[record] ? std::string("--record and ") + (seen[screenshot] ? "--screenshot" : "--trace") +
                                   " can't be combined"
                             : "--screenshot and --trace can't be combined";
        return false;
    }
    // Falls through to "--trace" even when no file is written; it is used only under `writesFile`.
    const char* writer = seen[record] ? "--record" : seen[screenshot] ? "--screenshot" : "--trace";
    bool writesFile = seen[record] || seen[screenshot] || seen[trace];
    // A video takes --scale (and --fps); no other file does.
    const bool video = seen[record] && options.format && options.format->video;
    // False under --terminal, which is then the option named as refused, so that the hint about
    // videos below can't be added to a message about --terminal. For "--record a.gif --scale 2" it
    // is true, and the message goes on to name the formats that take a scale.
    const bool refusedScale = !seen[terminal] && seen[scale] && !video;
    const char* refused = seen[terminal]         ? "--terminal"
                          : refusedScale         ? "--scale"
                          : seen[integerScale]   ? "--integer-scale"
                                                 : nullptr;
    if (writesFile && refused) {
        error = std::string(refused) + " can't be combined with " + writer;
        if (seen[record] && refusedScale && options.format)
            error += " of a " + std::string(options.format->extension) + " file; a video (" + videoExtensions() +
                     ") takes it";
        return false;
    }
    // The loop could only apply the window's limit, as the file name may come after --scale. So 8
    // passes there and is refused here for a video.
    if (video && options.scale > maxVideoScale) {
        error = "--scale goes up to " + std::to_string(maxVideoScale) + " for a video, not " +
                std::to_string(options.scale);
        return false;
    }
    if (seen[fps] && !video) {
        error = "--fps goes with --record of a video (" + videoExtensions() + ")";
        return false;
    }
    if (seen[terminal] && (seen[scale] || seen[integerScale])) {
        error = std::string(seen[scale] ? "--scale" : "--integer-scale") + " applies to the window, not --terminal";
        return false;
    }
    if (seen[frames] && !seen[record] && !seen[trace]) {
        error = "--frames goes with --record or --trace";
        return false;
    }
    if (seen[frame] && !seen[screenshot]) {
        error = "--frame goes with --screenshot";
        return false;
    }
    if (seen[record]) {
        // The caller runs the writer without testing it for null, so record mode must not be set
        // unless the row has one. The same holds for `still` below.
        if (!options.format || !options.format->animation) {
            error = "--record writes " + extensionList(true) + " files, not '" + options.path + "'";
            return false;
        }
        options.mode = Mode::record;
    } else if (seen[screenshot]) {
        if (!options.format || !options.format->still) {
            error = "--screenshot writes " + extensionList(false) + " files, not '" + options.path + "'";
            return false;
        }
        options.mode = Mode::screenshot;
    } else if (seen[trace]) {
        // The default of 360 in Options is meant for recordings; a trace without --frames covers
        // one pass.
        if (!seen[frames]) options.frames = 1;
        options.mode = Mode::trace;
    } else if (seen[terminal]) {
        options.mode = Mode::terminal;
    }
    // With none of the four mode options given, the mode is still Mode::play from the reset at the
    // top.
    return true;
}

}  // namespace frontend
