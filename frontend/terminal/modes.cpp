#include "frontend/terminal/modes.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

#include "frontend/runner/stop.h"
#include "frontend/runner/write_all.h"

namespace frontend {

namespace {

// Alternate screen on, cursor off, line wrap off, screen cleared.
const char enterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
// Ends a string (a graphics image) that a write was cut off in.
const char stringEnd[] = "\x1b\\";
// Colours reset, the screen cleared with the cursor at its top left (what
// is left where the alternate screen is not honoured, as in GNU screen's
// default), line wrap and cursor back, and the main screen again.
const char leaveScreen[] = "\x1b[0m\x1b[H\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l";

int out = 1;
int in = -1;           // the terminal the keys come from
bool closeIn = false;  // `in` was opened here
bool haveSettings = false;
termios saved;
termios quiet;  // while playing: no echo, no line editing
struct sigaction previousResize;

// Set by the signal handlers and the drawing thread, read by both: lock-free
// atomics are safe in a handler and order the threads.
std::atomic<bool> redraw{false};
std::atomic<bool> writing{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Only async-signal-safe calls: from the handlers too.
void writeLeaveScreen() {
    ssize_t ignored;
    if (writing) ignored = write(out, stringEnd, sizeof stringEnd - 1);
    ignored = write(out, leaveScreen, sizeof leaveScreen - 1);
    (void)ignored;
}

// Emergency exit from the signal handler (only async-signal-safe calls): the
// settings first, then the screen if the terminal takes it at once. It may
// have stopped reading, which is why a second signal came.
void restoreAtOnce() {
    if (haveSettings) tcsetattr(in, TCSANOW, &saved);
    int flags = fcntl(out, F_GETFL);
    if (flags >= 0 && fcntl(out, F_SETFL, flags | O_NONBLOCK) == 0) {
        writing = true;  // the drawing is stuck in a write, most likely
        writeLeaveScreen();
        fcntl(out, F_SETFL, flags);  // the file description is shared with the shell
    }
}

// Ctrl-Z: the terminal is handed back while the process is stopped and
// taken again when it goes on. Only async-signal-safe calls.
void onStop(int) {
    int savedErrno = errno;
    if (haveSettings) tcsetattr(in, TCSANOW, &saved);
    writeLeaveScreen();
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);  // stops here until SIGCONT
    signal(SIGTSTP, onStop);
    if (haveSettings) tcsetattr(in, TCSANOW, &quiet);
    ssize_t ignored = write(out, enterScreen, sizeof enterScreen - 1);
    (void)ignored;
    redraw = true;
    errno = savedErrno;
}

// A resize, even one undone before the next frame looks at the size: the
// terminal may have cut what it showed.
void onResize(int) { redraw = true; }

}  // namespace

bool takeTerminal(int screen) {
    out = screen;
    if (isatty(0)) {
        in = 0;
    } else {
        in = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
        closeIn = in >= 0;
    }
    if (in >= 0 && tcgetattr(in, &saved) == 0) {
        quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ICANON | ECHO);  // ISIG stays: Ctrl-C is SIGINT
        // Ctrl-S is a key like any other: as flow control it would stop our
        // output, and with it the drawing thread that must end on a key.
        quiet.c_iflag &= ~tcflag_t(IXON);
        quiet.c_cc[VMIN] = 1;
        quiet.c_cc[VTIME] = 0;
        haveSettings = true;
        setEmergencyAction(restoreAtOnce);
        tcsetattr(in, TCSANOW, &quiet);
    }
    redraw = false;
    writing = false;
    struct sigaction stop = {};
    stop.sa_handler = onStop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
    struct sigaction resize = {};
    resize.sa_handler = onResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, &previousResize);
    return writeAll(out, enterScreen, sizeof enterScreen - 1);
}

void giveTerminalBack() {
    signal(SIGTSTP, SIG_DFL);
    sigaction(SIGWINCH, &previousResize, nullptr);
    // Every frame was written whole: no string to end.
    writing = false;
    writeAll(out, leaveScreen, sizeof leaveScreen - 1);
    if (haveSettings) tcsetattr(in, TCSANOW, &saved);
    setEmergencyAction(nullptr);
    haveSettings = false;
    if (closeIn) close(in);
    closeIn = false;
    in = -1;
}

int keyboardTerminal() { return in; }

bool keyboardIsTheScreen() {
    if (in < 0 || !haveSettings) return false;
    if (in != 0) {
        // The controlling terminal, opened as /dev/tty: the screen is it
        // when the screen is a terminal of this process's session.
        return isatty(out) && tcgetsid(out) == getsid(0);
    }
    struct stat screen, keyboard;
    return fstat(out, &screen) == 0 && fstat(in, &keyboard) == 0 && screen.st_rdev == keyboard.st_rdev;
}

bool redrawWanted() { return redraw.exchange(false); }

void markWriting(bool now) { writing = now; }

}  // namespace frontend
