// The process entry of octa: parses the command line, sets up the adapter
// model and a front end, runs the system's entry (app/main.cpp, built as
// octaMain), takes the front end down again and then shows what the program
// left on its text screen, the banner, on the controlling terminal.
//
// Exit status: the system's own, 35, after playing; 0 after writing a
// recording or a screenshot; 2 for a usage error or a file that can't be
// written; 1 when there is nowhere to play or the terminal can't be written;
// 128 + the signal's number after a signal that ends the process (130 for
// SIGINT, 143 for SIGTERM).
#include <stdio.h>

#include <string>

#include "frontend/options.h"
#include "frontend/recorder.h"
#include "frontend/signals.h"
#include "frontend/terminal.h"
#include "frontend/tty.h"
#include "frontend/window.h"
#include "platform/native/adapter.h"

using namespace frontend;

static int fail(int status, const std::string& message) {
    fprintf(stderr, "octa: %s\n", message.c_str());
    return status;
}

// After the demo has ended: the banner, unless a signal cut it short.
static int finish(int result) {
    if (int signal = caughtSignal()) return 128 + signal;
    writeToControllingTerminal(vga::textScreenLines());
    return result;
}

static int playInTerminal() {
    std::string error;
    int result = runInTerminal(error);
    if (int signal = caughtSignal()) return 128 + signal;
    writeToControllingTerminal(vga::textScreenLines());
    if (!error.empty()) return fail(1, error);
    return result;
}

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) return fail(2, error + " (see octa --help)");
    installSignalHandlers();

    switch (options.mode) {
        case Mode::help:
            fputs(helpText(), stdout);
            return 0;
        case Mode::version:
            fputs(versionText(), stdout);
            return 0;
        case Mode::record: {
            int status = recordAnimation(options.path, options.format, options.frames, error);
            return status == 2 ? fail(2, error) : status;
        }
        case Mode::screenshot: {
            int status = recordScreenshot(options.path, options.frame, error);
            return status == 2 ? fail(2, error) : status;
        }
        case Mode::terminal:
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
        int result = runInWindow();
        closeWindow();
        return finish(result);
    }
    if (status == WindowStatus::noDisplay && standardOutputIsTerminal()) return playInTerminal();
    if (status == WindowStatus::noDisplay)
        return fail(1, error + ", and standard output is no terminal; octa --record FILE writes the demo to a file instead");
    return fail(1, error);
}
