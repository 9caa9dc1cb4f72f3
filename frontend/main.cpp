// The process entry of octa: parses the command line, sets up the adapter
// model and a front end, runs the system's entry (app/main.cpp, built as
// octaMain), takes the front end down again and then shows what the program
// left on its text screen, the banner, on the controlling terminal.
#include <stdio.h>

#include <string>

#include "frontend/options.h"
#include "frontend/signals.h"
#include "frontend/tty.h"
#include "frontend/window.h"
#include "platform/native/adapter.h"

using namespace frontend;

static int usageError(const std::string& message) {
    fprintf(stderr, "octa: %s (see octa --help)\n", message.c_str());
    return 2;
}

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) return usageError(error);
    if (options.mode == Mode::help) {
        fputs(helpText(), stdout);
        return 0;
    }
    installSignalHandlers();

    WindowSettings settings;
    settings.scale = options.scale;
    settings.integerScale = options.integerScale;
    WindowStatus status = openWindow(settings, error);
    if (status != WindowStatus::open) {
        if (status == WindowStatus::noDisplay)
            fprintf(stderr, "octa: %s and no terminal to play in; --record FILE writes the demo to a file\n",
                    error.c_str());
        else
            fprintf(stderr, "octa: %s\n", error.c_str());
        return 1;
    }
    int result = runInWindow();
    closeWindow();
    if (int signal = caughtSignal()) return 128 + signal;
    writeToControllingTerminal(vga::textScreenLines());
    return result;
}
