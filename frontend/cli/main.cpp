// The process entry of octa: parses the command line, sets up the adapter
// model and a front end, runs the system's entry (app/main.cpp, built as
// octaMain), takes the front end down again and then shows what the program
// left on its text screen, the banner, on the controlling terminal.
//
// Exit status: the system's own, 35, after playing; 0 after writing a
// recording, a screenshot or a trace; 2 for a usage error or a file that can't be
// written; 1 when there is nowhere to play, the terminal can't be written
// or the help or an error message can't be written. After a signal that
// ends the process, once all is put back, the process ends by that signal
// itself (a shell's $? is then 128 + its number).
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "frontend/cli/options.h"
#include "frontend/cli/signals.h"
#include "frontend/files/formats.h"
#include "frontend/files/trace.h"
#include "frontend/runner/stop.h"
#include "frontend/terminal/terminal.h"
#include "frontend/terminal/tty.h"
#include "frontend/window/window.h"
#include "platform/native/adapter.h"

using namespace frontend;

// A one-line error; 1 instead of `status` when even that can't be written.
// After a signal nothing more is said: main's status tells of the signal.
static int fail(int status, const std::string& message) {
    if (stopRequested()) return status;
    std::string line = "octa: " + printable(message) + "\n";
    return fputs(line.c_str(), stderr) >= 0 && fflush(stderr) == 0 ? status : 1;
}

// --help and --version: 0, or 1 when the text can't be written.
static int printText(const char* text) {
    if (fputs(text, stdout) >= 0 && fflush(stdout) == 0) return 0;
    return fail(1, std::string("cannot write to standard output: ") + strerror(errno));
}

// After the demo has ended: the banner, unless a signal cut it short.
static int finish(int result) {
    if (int signal = stopRequested()) return 128 + signal;
    writeToControllingTerminal(vga::textScreenLines());
    return result;
}

static int playInTerminal() {
    std::string error;
    int result = finish(runInTerminal(error));
    return error.empty() ? result : fail(1, error);
}

// Does what the options ask, once the signal handlers are in place.
static int run(const Options& options) {
    std::string error;
    switch (options.mode) {
        case Mode::help:
            return printText(helpText());
        case Mode::version:
            return printText(versionText());
        case Mode::record:
        case Mode::screenshot: {
            const Writer writer = options.mode == Mode::record ? options.format->animation : options.format->still;
            int status = writer(options.path, recordSettings(options), error);
            return status == 2 ? fail(2, error) : status;
        }
        case Mode::trace: {
            int status = recordTrace(options.path, options.frames, error);
            return status == 2 ? fail(2, error) : status;
        }
        case Mode::terminal:
            // Escape sequences are no use in a file or a pipe.
            if (!standardOutputIsTerminal())
                return fail(1, "--terminal: standard output is not a terminal; octa --record FILE writes the demo "
                               "to a file instead");
            if (!keyboardTerminalAvailable())
                return fail(1, "--terminal: there is no terminal; octa --record FILE writes the demo to a file instead");
            return playInTerminal();
        case Mode::play:
            break;
    }

    WindowSettings settings;
    settings.scale = options.scale;
    settings.integerScale = options.integerScale;
    WindowStatus status = openWindow(settings, error);
    if (status == WindowStatus::open) {
        std::string lost;
        int result = runInWindow(lost);
        closeWindow();
        result = finish(result);
        return lost.empty() ? result : fail(1, lost);
    }
    const bool elsewhere = status == WindowStatus::noDisplay || status == WindowStatus::unreachable;
    if (elsewhere && standardOutputIsTerminal()) {
        // A display named but out of reach is worth a word; none named is
        // what the terminal is for.
        if (status == WindowStatus::unreachable) fail(0, error + "; playing in this terminal");
        return playInTerminal();
    }
    if (elsewhere)
        return fail(1, error + ", and standard output is no terminal; octa --record FILE writes the demo to a file instead");
    return fail(1, error);
}

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) return fail(2, error + " (see octa --help)");
    installSignalHandlers();
    int status = run(options);
    // A signal caught on the way (a closed pipe under --help, a Ctrl-C
    // while the file was being flushed) ends it as the signal would.
    if (int signal = stopRequested()) {
        endBySignal(signal);
        return 128 + signal;
    }
    return status;
}
