#include "frontend/terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "frontend/runner/changed_area.h"
#include "frontend/runner/demo_runner.h"
#include "frontend/runner/stop.h"
#include "frontend/runner/write_all.h"
#include "frontend/terminal/cells.h"
#include "frontend/terminal/kitty.h"
#include "frontend/terminal/query.h"
#include "frontend/terminal/sixels.h"
#include "platform/native/adapter.h"

namespace frontend {

namespace {

// Alternate screen on, cursor off, line wrap off, screen cleared.
const char enterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
// A string terminator first, in case a graphics sequence was cut off; then
// colours reset, line wrap and cursor back, and the main screen again.
const char leaveScreen[] = "\x1b\\\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

struct Terminal {
    int out = 1;
    int in = -1;           // the terminal the keys come from
    bool closeIn = false;  // `in` was opened here
    bool haveSettings = false;
    termios saved;
    termios quiet;  // while playing: no echo, no line editing

    // Frames from the demo's thread to the drawing thread.
    std::mutex lock;
    std::condition_variable wake;
    bool fresh = false;
    bool stop = false;
    uint32_t buffers[2][64000];
    uint32_t* latest = buffers[0];   // written at each retrace
    uint32_t* drawing = buffers[1];  // owned by the drawing thread
    // For the tests: after this many frames the picture stands still at the
    // last of them while the demo goes on (0: never), so that the screen
    // can be compared with a redraw of the same frame.
    unsigned holdAfter = 0, framesTaken = 0;
    uint32_t held[64000];
    std::atomic<bool> writeFailed{false};
    int writeErrno = 0;
    // A key came while the terminal was asked what it shows, and could not
    // be put back: it ends the demo all the same.
    bool keyLost = false;

    // Owned by the drawing thread.
    Graphics graphics = Graphics::symbols;
    TerminalCells* cells = nullptr;    // symbols
    TerminalSixels* sixels = nullptr;  // sixel graphics
    TerminalKitty* kitty = nullptr;    // kitty graphics
    int columns = 0, rows = 0;  // the terminal's size the picture was placed for
    int cellWidth = 0, cellHeight = 0;
    int left = 0, top = 0;      // where the picture starts, 0-based cells
    int byteRate = 0;           // the most bytes a second to write; 0: no limit
    std::string text;           // one frame's output, its capacity kept
    uint32_t shown[64000];      // the frame last written
};

Terminal terminal;
// Symbols are written at no more than this many bytes a second for each
// cell of the picture, 58 KB/s at 80x24: the frames that would go over it are
// dropped, so the picture fits a slow link and keeps up with the clock.
constexpr int bytesPerCellPerSecond = 38;
// The screen must be cleared and drawn afresh: set by the signal handlers,
// taken by the drawing thread. A lock-free atomic is safe in a handler and
// orders the two threads.
std::atomic<bool> redrawAll{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void writeLeaveScreen() {
    ssize_t ignored = write(terminal.out, leaveScreen, sizeof leaveScreen - 1);
    (void)ignored;
}

// Emergency exit from the signal handler (only async-signal-safe calls): the
// settings first, then the screen if the terminal takes it at once. It may
// have stopped reading, which is why a second signal came.
void restoreAtOnce() {
    if (terminal.haveSettings) tcsetattr(terminal.in, TCSANOW, &terminal.saved);
    int flags = fcntl(terminal.out, F_GETFL);
    if (flags >= 0 && fcntl(terminal.out, F_SETFL, flags | O_NONBLOCK) == 0) {
        writeLeaveScreen();
        fcntl(terminal.out, F_SETFL, flags);  // the file description is shared with the shell
    }
}

// Ctrl-Z: the terminal is handed back while the process is stopped and
// taken again when it goes on. Only async-signal-safe calls.
void onStop(int) {
    int savedErrno = errno;
    if (terminal.haveSettings) tcsetattr(terminal.in, TCSANOW, &terminal.saved);
    writeLeaveScreen();
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);  // stops here until SIGCONT
    signal(SIGTSTP, onStop);
    if (terminal.haveSettings) tcsetattr(terminal.in, TCSANOW, &terminal.quiet);
    ssize_t ignored = write(terminal.out, enterScreen, sizeof enterScreen - 1);
    (void)ignored;
    redrawAll = true;
    errno = savedErrno;
}

// A resize, even one undone before the next frame looks at the size: the
// terminal may have cut what it showed.
void onResize(int) { redrawAll = true; }

// Returns whether the terminal told the size of its cells in pixels.
bool terminalSize(int& columns, int& rows, int& cellWidth, int& cellHeight) {
    winsize size = {};
    if (ioctl(terminal.out, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        if (terminal.in < 0 || ioctl(terminal.in, TIOCGWINSZ, &size) != 0) size = {};
    }
    columns = size.ws_col ? size.ws_col : 80;
    rows = size.ws_row ? size.ws_row : 24;
    // Cells are about twice as high as wide when the terminal doesn't say.
    cellWidth = size.ws_xpixel ? size.ws_xpixel / columns : 0;
    cellHeight = size.ws_ypixel ? size.ws_ypixel / rows : 0;
    if (cellWidth > 0 && cellHeight > 0) return true;
    cellWidth = 10, cellHeight = 20;
    return false;
}

// The picture placed for the terminal's size: the largest area of whole
// cells with the 4:3 shape that fits, centred.
void placePicture(int columns, int rows, int cellWidth, int cellHeight, bool cellsKnown) {
    terminal.columns = columns;
    terminal.rows = rows;
    terminal.cellWidth = cellWidth;
    terminal.cellHeight = cellHeight;
    // Graphics can scroll the screen when they reach its last row.
    int usableRows = terminal.graphics == Graphics::symbols ? rows : rows > 1 ? rows - 1 : 1;
    int height = usableRows;
    int width = (4 * height * cellHeight + 3 * cellWidth / 2) / (3 * cellWidth);
    if (width > columns) {
        width = columns;
        height = (3 * width * cellWidth + 2 * cellHeight) / (4 * cellHeight);
    }
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    terminal.left = (columns - width) / 2;
    terminal.top = (usableRows - height) / 2;
    terminal.byteRate = 0;
    if (terminal.cells) {
        terminal.cells->resize(width, height, terminal.left, terminal.top);
        terminal.byteRate = width * height * bytesPerCellPerSecond;
    } else if (terminal.sixels) {
        terminal.sixels->resize(width, height, terminal.left, terminal.top, cellWidth, cellHeight, cellsKnown);
    } else {
        terminal.kitty->resize(width, height, terminal.left, terminal.top, cellWidth, cellHeight);
    }
}

bool drawFrame(const uint32_t* pixels) {
    int columns, rows, cellWidth, cellHeight;
    bool cellsKnown = terminalSize(columns, rows, cellWidth, cellHeight);
    std::string& text = terminal.text;
    text.clear();
    if (redrawAll.exchange(false)) terminal.columns = 0;
    bool samePlace = columns == terminal.columns && rows == terminal.rows && cellWidth == terminal.cellWidth &&
                     cellHeight == terminal.cellHeight;
    // A frame like the one on the screen costs nothing.
    if (samePlace && memcmp(pixels, terminal.shown, sizeof terminal.shown) == 0) return true;
    Area changed = changedArea(pixels, terminal.shown, 320, 200);
    if (!samePlace) {
        text += "\x1b[0m\x1b[2J";
        placePicture(columns, rows, cellWidth, cellHeight, cellsKnown);
    }
    if (terminal.cells) {
        terminal.cells->update(pixels, terminal.shown, changed, text);
    } else if (terminal.sixels) {
        terminal.sixels->update(pixels, changed, text);
    } else {
        terminal.kitty->update(pixels, text);
    }
    memcpy(terminal.shown, pixels, sizeof terminal.shown);
    return writeAll(terminal.out, text.data(), text.size());
}

void drawingThread() {
    auto next = std::chrono::steady_clock::now();  // when the byte rate allows the next frame
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(terminal.lock);
            terminal.wake.wait_until(hold, next, [] { return terminal.stop; });
            terminal.wake.wait(hold, [] { return terminal.fresh || terminal.stop; });
            if (terminal.stop) return;
            std::swap(terminal.latest, terminal.drawing);
            terminal.fresh = false;
        }
        auto start = std::chrono::steady_clock::now();
        if (!drawFrame(terminal.drawing)) {
            terminal.writeErrno = errno;
            terminal.writeFailed = true;
            return;
        }
        next = start;
        if (terminal.byteRate)
            next += std::chrono::microseconds(int64_t(terminal.text.size()) * 1000000 / terminal.byteRate);
    }
}

void onFrameShown(void*, int64_t) {
    {
        std::lock_guard<std::mutex> hold(terminal.lock);
        // Replaces a frame not yet drawn.
        if (!terminal.holdAfter || terminal.framesTaken < terminal.holdAfter) {
            vga::scanoutRgb(terminal.latest);
            if (++terminal.framesTaken == terminal.holdAfter)
                memcpy(terminal.held, terminal.latest, sizeof terminal.held);
        } else {
            memcpy(terminal.latest, terminal.held, sizeof terminal.held);
        }
        terminal.fresh = true;
    }
    terminal.wake.notify_one();
}

// A key typed into the terminal waits in its input queue, unread.
void pollKeys(void*) {
    int waiting = 0;
    if (terminal.in >= 0 && ioctl(terminal.in, FIONREAD, &waiting) == 0 && waiting > 0) pressKey();
    if (terminal.writeFailed || terminal.keyLost) pressKey();
}

// How long the terminal has to answer what it shows: over a slow link the
// answers take a round trip; a terminal that answers nothing costs this
// once, at the start.
constexpr int answerMilliseconds = 500;

// The graphics the terminal says it shows, when it is asked on the
// terminal its keys come from.
Graphics askedGraphics() {
    struct stat out, in;
    if (terminal.in < 0 || !terminal.haveSettings || fstat(terminal.out, &out) != 0 || fstat(terminal.in, &in) != 0 ||
        out.st_rdev != in.st_rdev)
        return Graphics::symbols;
    TerminalAsked asked = askTerminal(terminal.out, terminal.in, answerMilliseconds);
    terminal.keyLost = asked.keyLost;
    return asked.graphics;
}

}  // namespace

bool standardOutputIsTerminal() { return isatty(1); }

bool keyboardTerminalAvailable() {
    if (isatty(0)) return true;
    int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

int runInTerminal(std::string& writeError) {
    writeError.clear();
    Terminal& t = terminal;
    if (isatty(0)) {
        t.in = 0;
    } else {
        t.in = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
        t.closeIn = t.in >= 0;
    }
    if (t.in >= 0 && tcgetattr(t.in, &t.saved) == 0) {
        t.quiet = t.saved;
        t.quiet.c_lflag &= ~tcflag_t(ICANON | ECHO);  // ISIG stays: Ctrl-C is SIGINT
        // Ctrl-S is a key like any other: as flow control it would stop our
        // output, and with it the drawing thread that must end on a key.
        t.quiet.c_iflag &= ~tcflag_t(IXON);
        t.quiet.c_cc[VMIN] = 1;
        t.quiet.c_cc[VTIME] = 0;
        t.haveSettings = true;
        setEmergencyAction(restoreAtOnce);
        tcsetattr(t.in, TCSANOW, &t.quiet);
    }

    t.writeFailed = false;
    bool ok = writeAll(t.out, enterScreen, sizeof enterScreen - 1);
    if (!ok) {
        t.writeErrno = errno;
        t.writeFailed = true;
    }
    // After the screen is ours: a terminal that does not know a query may
    // show it, and the first frame clears the screen.
    t.keyLost = false;
    t.graphics = ok ? askedGraphics() : Graphics::symbols;
    TerminalCells cells;
    TerminalSixels sixels;
    static TerminalKitty kitty;  // holds a whole frame
    t.cells = t.graphics == Graphics::symbols ? &cells : nullptr;
    t.sixels = t.graphics == Graphics::sixels ? &sixels : nullptr;
    t.kitty = t.graphics == Graphics::kitty ? &kitty : nullptr;
    t.columns = t.rows = 0;
    t.text.reserve(1 << 20);
    t.fresh = t.stop = false;
    const char* holdText = getenv("OCTA_TERMINAL_HOLD_AFTER");
    t.holdAfter = holdText ? unsigned(strtoul(holdText, nullptr, 10)) : 0;
    t.framesTaken = 0;

    // The signals go to the demo's thread, whose loop acts on them: the
    // drawing thread blocks all but those a fault of its own raises.
    sigset_t block, previous;
    sigfillset(&block);
    for (int fault : faultSignals) sigdelset(&block, fault);
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    std::thread drawer(drawingThread);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    struct sigaction stop = {};
    stop.sa_handler = onStop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
    struct sigaction resize = {}, previousResize;
    resize.sa_handler = onResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, &previousResize);

    DemoHooks hooks;
    hooks.frameShown = onFrameShown;
    hooks.keyCheck = pollKeys;
    int result = runDemo(vga::ClockSource::realClock, hooks);

    {
        std::lock_guard<std::mutex> hold(t.lock);
        t.stop = true;
    }
    t.wake.notify_one();
    drawer.join();
    signal(SIGTSTP, SIG_DFL);
    sigaction(SIGWINCH, &previousResize, nullptr);

    writeAll(t.out, leaveScreen, sizeof leaveScreen - 1);
    if (t.haveSettings) tcsetattr(t.in, TCSANOW, &t.saved);
    setEmergencyAction(nullptr);
    t.haveSettings = false;
    if (t.closeIn) close(t.in);
    t.in = -1;
    t.cells = nullptr;
    t.sixels = nullptr;
    t.kitty = nullptr;
    if (t.writeFailed) writeError = std::string("writing to the terminal failed: ") + strerror(t.writeErrno);
    return result;
}

}  // namespace frontend
