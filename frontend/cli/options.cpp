/*
 * Turns the argument words into an Options value in two stages. A loop over argv recognises each
 * option, checks and stores its value and marks it in `seen`; the code after the loop then refuses
 * combinations that make no sense and picks the mode, so options may come in any order. Every
 * failure returns false with its message in `error`, and `options` may be partly filled by then.
 */
#include "frontend/cli/options.h"

#include <string.h>
#include <strings.h>

#include <algorithm>
#include <iterator>

namespace frontend {

// The defaults and limits below are literal text: a change to Options::frames, to maxScale or to
// the --trace default in parseOptions has to be repeated here.
const char* helpText() {
    return "usage: octa [option]...\n"
           "Plays the demo in a window, or in this terminal when there is no display;\n"
           "any key ends it, Alt+Enter toggles fullscreen in the window.\n"
           "  --record FILE      write the demo as an animation (.png: animated PNG, .gif: GIF) and exit\n"
           "  --frames N         with --record: how many frames to record (default 360, the whole cycle);\n"
           "                     with --trace: how many passes to trace (default 1)\n"
           "  --screenshot FILE  write one frame as an indexed .png and exit\n"
           "  --frame N          with --screenshot: the frame drawn in pass N, counting from 0 (default 0)\n"
           "  --trace FILE       write every hardware access of the first passes as text (- for standard output) and exit\n"
           "  --terminal         play in this terminal even when a display is available\n"
           "  --scale N          window: start at N times 320x240 (1 to 16)\n"
           "  --integer-scale    window: scale by whole numbers only\n"
           "  --help             show this help and exit\n"
           "  --version          show the version and exit\n";
}

// OCTA_VERSION must be a macro that expands to a string literal, since it is joined to its
// neighbours at compile time.
const char* versionText() { return "octa " OCTA_VERSION "\n"; }

// A decimal number in [low, high], digits only.
static bool parseNumber(const char* text, uint32_t low, uint32_t high, uint32_t& out) {
    // Without this test an empty text would pass as 0 wherever `low` is 0, as for --frame.
    if (!*text) return false;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + uint64_t(*p - '0');
        // Testing after each digit keeps `value` within 32 bits before the next multiplication, so
        // digits of any length can't overflow. With `high` 16, "17" goes 1, 17 and is refused.
        if (value > high) return false;
    }
    // `low` can be tested only after the last digit: "05" passes through 0 on its way to 5.
    if (value < low) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// Judges by the extension, in either case. A dot before the last slash belongs to a directory:
// "a.png/demo" gives none, "a.b/demo.GIF" gives gif.
static FileFormat formatOf(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return FileFormat::none;
    const char* ext = path.c_str() + dot;
    if (strcasecmp(ext, ".png") == 0) return FileFormat::png;
    if (strcasecmp(ext, ".gif") == 0) return FileFormat::gif;
    return FileFormat::none;
}

bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    options = Options{};
    // Declared outside the loop because `number` captures it by reference and names the current
    // option in its message.
    std::string arg;
    // The value of `arg`, a whole number from `low` to `high`.
    auto number = [&](const std::string& value, uint32_t low, uint32_t high, uint32_t& out) {
        if (parseNumber(value.c_str(), low, high, out)) return true;
        error = arg + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
                value + "'";
        return false;
    };
    // These index `seen` and are the ids in `table`; optionCount must stay last, as it sizes the
    // array.
    enum { record, frames, screenshot, frame, trace, terminal, scale, integerScale, help, version, optionCount };
    bool seen[optionCount] = {};
    for (int i = 1; i < argc; ++i) {
        arg = argv[i];
        // "--" ends the options, as everywhere; octa takes no other words.
        if (arg == "--") {
            // A closing "--" with nothing after it is accepted.
            if (i + 1 == argc) break;
            error = "unexpected argument '" + std::string(argv[i + 1]) + "'";
            return false;
        }
        std::string value;
        bool inlineValue = false;
        if (arg.compare(0, 2, "--") == 0) {
            // Splits at the first '=', so "--record=a=b.png" gives the name "--record" and the
            // value "a=b.png".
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
            {"--version", version, false},
        };
        int id = -1;
        bool takesValue = false;
        for (const auto& entry : table)
            if (arg == entry.name) id = entry.id, takesValue = entry.takesValue;
        if (id < 0) {
            bool word = arg.empty() || arg[0] != '-' || arg == "-";
            // Quotes argv[i], not `arg`, which may have lost its "=value" by now.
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
            // The next word is taken whatever it looks like, so "--trace -" works and "--record
            // --frames" takes "--frames" as the file name. An inline value, even an empty one as
            // in "--record=", never gets here.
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
                // The three options share `path` and `format`; a later one overwrites an earlier
                // one, but the check after the loop refuses more than one of them.
                options.path = value;
                options.format = formatOf(value);
                break;
            case frames: if (!number(value, 1, maxFrames, options.frames)) return false; break;
            case frame: if (!number(value, 0, maxFrame, options.frame)) return false; break;
            case scale: if (!number(value, 1, maxScale, options.scale)) return false; break;
            case integerScale: options.integerScale = true; break;
            default: break;
        }
    }

    // The count includes the option itself, so more than 1 means something else was given too.
    // Errors found in the loop come first: "--help --scale 0" complains about the scale.
    if (seen[help] || seen[version]) {
        const char* name = seen[help] ? "--help" : "--version";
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
    // Reads "--trace" even when none of the three was given, so it means something only where
    // `writesFile` is true.
    const char* writer = seen[record] ? "--record" : seen[screenshot] ? "--screenshot" : "--trace";
    bool writesFile = seen[record] || seen[screenshot] || seen[trace];
    if (writesFile && (seen[terminal] || seen[scale] || seen[integerScale])) {
        error = std::string(seen[terminal] ? "--terminal" : seen[scale] ? "--scale" : "--integer-scale") +
                " can't be combined with " + writer;
        return false;
    }
    if (seen[terminal] && (seen[scale] || seen[integerScale])) {
        error = std::string(seen[scale] ? "--scale" : "--integer-scale") + " applies to the window, not --terminal";
        return false;
    }
    // Has to ask `seen`: options.frames holds 360 even when --frames was not given.
    if (seen[frames] && !seen[record] && !seen[trace]) {
        error = "--frames goes with --record or --trace";
        return false;
    }
    if (seen[frame] && !seen[screenshot]) {
        error = "--frame goes with --screenshot";
        return false;
    }
    if (seen[record]) {
        if (options.format == FileFormat::none) {
            error = "--record writes .png or .gif files, not '" + options.path + "'";
            return false;
        }
        options.mode = Mode::record;
    } else if (seen[screenshot]) {
        if (options.format != FileFormat::png) {
            error = "--screenshot writes .png files, not '" + options.path + "'";
            return false;
        }
        options.mode = Mode::screenshot;
    } else if (seen[trace]) {
        // The default in Options is meant for recordings, so a trace without --frames replaces the
        // 360 with 1. Its path is not checked for an extension, which lets "-" through.
        if (!seen[frames]) options.frames = 1;
        options.mode = Mode::trace;
    } else if (seen[terminal]) {
        options.mode = Mode::terminal;
    }
    // With none of these options the mode is still `play` from the reset at the top, with any
    // --scale or --integer-scale stored.
    return true;
}

}  // namespace frontend
