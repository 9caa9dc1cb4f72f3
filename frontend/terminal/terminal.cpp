#include "frontend/terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "frontend/runner/changed_area.h"
#include "frontend/runner/demo_runner.h"
#include "frontend/runner/stop.h"
#include "frontend/runner/write_all.h"
#include "frontend/terminal/cells.h"
#include "frontend/terminal/kitty.h"
#include "frontend/terminal/modes.h"
#include "frontend/terminal/query.h"
#include "frontend/terminal/sixels.h"
#include "platform/native/adapter.h"

namespace frontend {

namespace {

// Symbols are written at no more than this many bytes a second for each
// cell of the picture, 58 KB/s at 80x24: the frames that would go over it are
// dropped, so the picture fits a slow link and keeps up with the clock.
constexpr int bytesPerCellPerSecond = 38;
// How long the terminal has to answer before the first frame: a terminal
// that answers nothing costs this once, at the start. Answers that come
// later change the drawing then.
constexpr int answerMilliseconds = 500;
// How long after the last question the answers are waited for at the end,
// so that none comes after it into the shell's input.
constexpr int lateAnswerMilliseconds = 3000;
// An ESC read while answers are outstanding that nothing follows for this
// long was the Escape key.
constexpr int escapeMilliseconds = 300;

int64_t nowMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct Player {
    int out = 1;

    // Frames from the demo's thread to the drawing thread, and what the
    // terminal's answers changed.
    std::mutex lock;
    std::condition_variable wake;
    bool fresh = false;
    bool stop = false;
    uint32_t buffers[2][64000];
    uint32_t* latest = buffers[0];   // written at each retrace
    uint32_t* drawing = buffers[1];  // owned by the drawing thread
    TerminalAbilities told;          // what the terminal said it shows
    std::string questions;           // to be written before the next frame
    std::atomic<bool> writeFailed{false};
    int writeErrno = 0;

    // Owned by the demo's thread: the terminal's answers, and keys read
    // among them.
    TerminalAnswers answers;
    bool asking = false;      // the keyboard is the screen, and was asked
    int64_t lastAsked = 0;    // when the last questions were written
    int64_t escapeSince = 0;  // when an answer that may be Escape began, or 0

    // Owned by the drawing thread.
    std::unique_ptr<TerminalDrawer> drawer;
    TerminalAbilities drawn;  // what `drawer` was made for
    Placement placed;         // placed.columns 0: to be placed afresh
    int screenColumns = 0, screenRows = 0;  // the terminal's size it was placed for
    int byteRate = 0;         // the most bytes a second to write; 0: no limit
    std::string text;         // one frame's output, its capacity kept
    uint32_t shown[64000];    // the frame last written
};

Player player;

std::unique_ptr<TerminalDrawer> drawerFor(const TerminalAbilities& told) {
    switch (told.graphics()) {
        case Graphics::kitty: return std::make_unique<TerminalKitty>();
        case Graphics::sixels: return std::make_unique<TerminalSixels>();
        case Graphics::symbols: break;
    }
    return std::make_unique<TerminalCells>(told.directColour());
}

// Returns whether the terminal told the size of its cells in pixels.
bool terminalSize(int& columns, int& rows, int& cellWidth, int& cellHeight) {
    winsize size = {};
    if (ioctl(player.out, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        int in = keyboardTerminal();
        if (in < 0 || ioctl(in, TIOCGWINSZ, &size) != 0) size = {};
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
// cells with the 4:3 shape that fits, centred; for sixels, no larger in
// pixels than the largest image the terminal said it takes.
Placement placePicture(int columns, int rows, int cellWidth, int cellHeight, bool cellsKnown,
                       const TerminalAbilities& told) {
    const Graphics graphics = told.graphics();
    // Graphics can scroll the screen when they reach its last row.
    int usableRows = graphics == Graphics::symbols ? rows : rows > 1 ? rows - 1 : 1;
    auto widthFor = [&](int h) { return (4 * h * cellHeight + 3 * cellWidth / 2) / (3 * cellWidth); };
    auto heightFor = [&](int w) { return (3 * w * cellWidth + 2 * cellHeight) / (4 * cellHeight); };
    int height = usableRows;
    int width = widthFor(height);
    if (width > columns) {
        width = columns;
        height = heightFor(width);
    }
    if (graphics == Graphics::sixels && told.sixelWidth > 0) {
        if (width * cellWidth > told.sixelWidth) {
            width = told.sixelWidth / cellWidth;
            height = heightFor(width);
        }
        if (height * cellHeight > told.sixelHeight) {
            height = told.sixelHeight / cellHeight;
            width = widthFor(height);
        }
    }
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    return {width, height, (columns - width) / 2, (usableRows - height) / 2, cellWidth, cellHeight, cellsKnown};
}

bool drawFrame(const uint32_t* pixels, const TerminalAbilities& told, const std::string& questions) {
    Player& p = player;
    int columns, rows, cellWidth, cellHeight;
    bool cellsKnown = terminalSize(columns, rows, cellWidth, cellHeight);
    std::string& text = p.text;  // its capacity kept from frame to frame
    text.assign(questions);
    if (redrawWanted()) p.placed.columns = 0;
    // Answers that come late change the drawing only where they change
    // what it is drawn for: else the picture stays as it is on the screen.
    if (!p.drawer || !told.drawnAlike(p.drawn)) {
        p.drawer = drawerFor(told);
        p.drawn = told;
        p.placed.columns = 0;
    }
    bool samePlace = p.placed.columns && columns == p.screenColumns && rows == p.screenRows &&
                     cellWidth == p.placed.cellWidth && cellHeight == p.placed.cellHeight;
    // A frame like the one on the screen costs nothing.
    if (samePlace && memcmp(pixels, p.shown, sizeof p.shown) == 0) {
        if (text.empty()) return true;
    } else {
        Area changed = changedArea(pixels, p.shown, 320, 200);
        if (!samePlace) {
            text += "\x1b[0m\x1b[2J";
            p.placed = placePicture(columns, rows, cellWidth, cellHeight, cellsKnown, told);
            p.screenColumns = columns, p.screenRows = rows;
            p.drawer->resize(p.placed);
            p.byteRate = told.graphics() == Graphics::symbols
                             ? p.placed.columns * p.placed.rows * bytesPerCellPerSecond
                             : 0;
        }
        p.drawer->update(pixels, p.shown, changed, text);
        memcpy(p.shown, pixels, sizeof p.shown);
    }
    markWriting(true);
    bool written = writeAll(p.out, text.data(), text.size());
    markWriting(false);
    return written;
}

void drawingThread() {
    Player& p = player;
    auto next = std::chrono::steady_clock::now();  // when the byte rate allows the next frame
    for (;;) {
        TerminalAbilities told;
        std::string questions;
        {
            std::unique_lock<std::mutex> hold(p.lock);
            p.wake.wait_until(hold, next, [&] { return p.stop; });
            p.wake.wait(hold, [&] { return p.fresh || p.stop; });
            if (p.stop) return;
            std::swap(p.latest, p.drawing);
            p.fresh = false;
            told = p.told;
            questions.swap(p.questions);
        }
        auto start = std::chrono::steady_clock::now();
        if (!drawFrame(p.drawing, told, questions)) {
            p.writeErrno = errno;
            p.writeFailed = true;
            return;
        }
        next = start;
        if (p.byteRate) next += std::chrono::microseconds(int64_t(p.text.size()) * 1000000 / p.byteRate);
    }
}

void onFrameShown(void*, int64_t) {
    {
        std::lock_guard<std::mutex> hold(player.lock);
        vga::scanoutRgb(player.latest);  // replaces a frame not yet drawn
        player.fresh = true;
    }
    player.wake.notify_one();
}

// Reads the terminal's answers until none is outstanding or, when nothing
// is there to read, until `deadline` (a time of nowMilliseconds()).
void readAnswers(int64_t deadline) {
    Player& p = player;
    const int in = keyboardTerminal();
    while (!p.answers.complete()) {
        const int64_t left = deadline - nowMilliseconds();
        pollfd ready = {in, POLLIN, 0};
        int n = poll(&ready, 1, left > 0 ? int(left) : 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !(ready.revents & POLLIN)) break;
        unsigned char byte;
        ssize_t got = read(in, &byte, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got != 1) break;
        p.answers.take(byte);
    }
}

// After the answers to the first round, the second round's questions, when
// there are any and no key has come: written at once before the first frame,
// else by the drawing thread before its next.
std::string nextQuestions(int roundsBefore) {
    Player& p = player;
    if (roundsBefore != 0 || p.answers.rounds() != 1 || p.answers.keyTyped()) return {};
    std::string questions = secondQuestions(p.answers.abilities());
    if (!questions.empty()) {
        p.answers.asked();
        p.lastAsked = nowMilliseconds();
    }
    return questions;
}

// Asks the terminal what it shows, on the terminal its keys come from,
// and waits for the answers for a while.
void askAtStart() {
    Player& p = player;
    p.answers = TerminalAnswers();
    p.asking = false;
    p.escapeSince = 0;
    if (!keyboardIsTheScreen()) return;
    // A key already waiting ends the demo after its first pass, and the
    // answers would come behind it: nothing is asked.
    int waiting = 0;
    if (ioctl(keyboardTerminal(), FIONREAD, &waiting) == 0 && waiting > 0) return;
    const std::string first = firstQuestions();
    if (!writeAll(p.out, first.data(), first.size())) return;
    p.asking = true;
    p.answers.asked();
    p.lastAsked = nowMilliseconds();
    const int64_t deadline = p.lastAsked + answerMilliseconds;
    readAnswers(deadline);
    const std::string second = nextQuestions(0);
    if (!second.empty()) {
        if (!writeAll(p.out, second.data(), second.size())) return;
        readAnswers(deadline);
    }
    p.told = p.answers.abilities();
}

// At every key check. While answers are outstanding, what came is read and
// told from keys; else a key typed into the terminal waits in its input
// queue, unread.
void pollKeys(void*) {
    Player& p = player;
    if (p.asking && !p.answers.complete()) {
        const int roundsBefore = p.answers.rounds();
        readAnswers(0);
        if (p.answers.rounds() != roundsBefore) {
            std::string questions = nextQuestions(roundsBefore);
            std::lock_guard<std::mutex> hold(p.lock);
            p.told = p.answers.abilities();
            p.questions += questions;
        }
        if (!p.answers.answerBegun()) p.escapeSince = 0;
        else if (!p.escapeSince) p.escapeSince = nowMilliseconds();
        if (p.escapeSince && nowMilliseconds() - p.escapeSince >= escapeMilliseconds) pressKey();
    } else {
        int waiting = 0;
        const int in = keyboardTerminal();
        if (in >= 0 && ioctl(in, FIONREAD, &waiting) == 0 && waiting > 0) pressKey();
    }
    if (p.answers.keyTyped() || p.writeFailed) pressKey();
}

// The end: the answers still outstanding are read, for a while, and the
// keys read among them go back where they were, in the order typed, while
// the terminal is still without echo. (A kernel may refuse that to all but
// root: the key ended the demo all the same.)
void finishAnswers() {
    Player& p = player;
    if (p.asking && !p.answers.complete()) readAnswers(p.lastAsked + lateAnswerMilliseconds);
    const int in = keyboardTerminal();
    for (char c : p.answers.typed()) {
        if (ioctl(in, TIOCSTI, &c) != 0) break;
    }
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
    Player& p = player;
    p.writeFailed = false;
    bool ok = takeTerminal(p.out);
    if (!ok) {
        p.writeErrno = errno;
        p.writeFailed = true;
    }
    // After the screen is ours: a terminal that does not know a question
    // may show it, and the first frame clears the screen.
    p.told = TerminalAbilities();
    p.answers = TerminalAnswers();
    p.asking = false;
    if (ok) askAtStart();
    p.drawer.reset();
    p.placed = Placement();
    p.text.reserve(1 << 20);
    p.questions.clear();
    p.fresh = p.stop = false;

    // The signals go to the demo's thread, whose loop acts on them: the
    // drawing thread blocks all but those a fault of its own raises.
    sigset_t block, previous;
    sigfillset(&block);
    for (int fault : faultSignals) sigdelset(&block, fault);
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    std::thread drawer(drawingThread);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    DemoHooks hooks;
    hooks.frameShown = onFrameShown;
    hooks.keyCheck = pollKeys;
    int result = runDemo(vga::ClockSource::realClock, hooks);

    {
        std::lock_guard<std::mutex> hold(p.lock);
        p.stop = true;
    }
    p.wake.notify_one();
    drawer.join();
    finishAnswers();
    giveTerminalBack();
    p.drawer.reset();
    if (p.writeFailed) writeError = std::string("writing to the terminal failed: ") + strerror(p.writeErrno);
    return result;
}

}  // namespace frontend
