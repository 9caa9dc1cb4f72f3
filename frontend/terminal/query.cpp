#include "frontend/terminal/query.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "frontend/runner/stop.h"
#include "frontend/runner/write_all.h"

namespace frontend {

namespace {

// The kitty query names image 31 and sends one pixel, never shown (a=q);
// the device attributes follow it.
constexpr char kittyAnswer[] = "Gi=31;OK";
// Longer than any answer: what is still unended then was a key's.
constexpr size_t longestAnswer = 256;

int64_t nowMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The queries, as they are written.
const char terminalQueries[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";

}  // namespace

Graphics TerminalAnswers::graphics() const {
    return kitty_ ? Graphics::kitty : sixels_ ? Graphics::sixels : Graphics::symbols;
}

// What was taken for the start of an answer was a key's (an escape
// sequence of one, or Escape itself); an ESC it ends with may begin one.
bool TerminalAnswers::refuse() {
    const bool escape = pending_.size() > 1 && pending_.back() == '\x1b';
    if (escape) pending_.pop_back();
    typed_ += pending_;
    pending_.clear();
    if (escape) pending_.push_back('\x1b');
    return false;
}

bool TerminalAnswers::take(unsigned char byte) {
    if (complete_) {
        typed_.push_back(char(byte));
        return true;
    }
    if (pending_.empty()) {
        if (byte == 0x1b) pending_.push_back(char(byte));
        else typed_.push_back(char(byte));
        return false;
    }
    pending_.push_back(char(byte));
    const size_t size = pending_.size();
    if (size == 2) return byte == '_' || byte == '[' ? false : refuse();
    if (size > longestAnswer) return refuse();
    if (pending_[1] == '_') {
        // ESC _ ... ESC \: an answer of the graphics protocol when it goes on
        // with G.
        if (size == 3) return byte == 'G' ? false : refuse();
        if (byte == '\\' && pending_[size - 2] == '\x1b') {
            if (pending_.compare(2, size - 4, kittyAnswer) == 0) kitty_ = true;
            pending_.clear();
        }
        return false;
    }
    // ESC [ ? attributes c
    if (size == 3) return byte == '?' ? false : refuse();
    if ((byte >= '0' && byte <= '9') || byte == ';') return false;
    if (byte != 'c') return refuse();
    // Attribute 4: sixel graphics.
    size_t start = 3;
    while (start < size - 1) {
        size_t end = pending_.find_first_of(";c", start);
        if (pending_.compare(start, end - start, "4") == 0) sixels_ = true;
        start = end + 1;
    }
    pending_.clear();
    complete_ = true;
    return true;
}

TerminalAsked askTerminal(int out, int in, int milliseconds) {
    TerminalAsked asked;
    // A key already waiting ends the demo after its first pass, and the
    // answers would come behind it: nothing is asked.
    int waiting = 0;
    if (ioctl(in, FIONREAD, &waiting) == 0 && waiting > 0) return asked;
    if (!writeAll(out, terminalQueries, sizeof terminalQueries - 1)) return asked;

    TerminalAnswers answers;
    const int64_t deadline = nowMilliseconds() + milliseconds;
    while (!answers.complete() && !stopRequested()) {
        const int64_t left = deadline - nowMilliseconds();
        if (left <= 0) break;
        pollfd ready = {in, POLLIN, 0};
        int n = poll(&ready, 1, int(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !(ready.revents & POLLIN)) break;
        unsigned char byte;
        ssize_t got = read(in, &byte, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got != 1) break;
        answers.take(byte);
    }
    asked.graphics = answers.graphics();

    // Keys typed meanwhile go back where they were, in the order typed.
    const std::string typed = answers.typed();
    for (char c : typed) {
        if (ioctl(in, TIOCSTI, &c) != 0) {
            asked.keyLost = true;
            break;
        }
    }
    return asked;
}

}  // namespace frontend
