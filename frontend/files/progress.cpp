#include "frontend/files/progress.h"

#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include "frontend/runner/write_all.h"

namespace frontend {

namespace {

constexpr int64_t second = 1000000000;
constexpr int64_t drawEvery = second / 5;
// The first line waits until the work has run long enough to estimate.
constexpr int64_t firstDraw = second / 2;

int64_t now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * second + t.tv_nsec;
}

// Back to the start of the line, and the line cleared.
constexpr char clearLine[] = "\r\x1b[K";

}  // namespace

void Progress::begin(uint32_t total) {
    terminal_ = isatty(STDERR_FILENO) == 1;
    shown_ = false;
    total_ = total;
    start_ = now();
    nextDraw_ = start_ + firstDraw;
}

void Progress::update(uint32_t done) {
    if (!terminal_ || done == 0 || done >= total_) return;
    const int64_t t = now();
    if (t < nextDraw_) return;
    nextDraw_ = t + drawEvery;
    const int64_t left = (t - start_) / done * (total_ - done) / second;
    char line[96];
    int size = snprintf(line, sizeof line, "%s%u of %u frames, %lld:%02lld left", clearLine, done, total_,
                        static_cast<long long>(left / 60), static_cast<long long>(left % 60));
    if (size > 0 && size < int(sizeof line)) shown_ = writeAll(STDERR_FILENO, line, size_t(size)) || shown_;
}

void Progress::end() {
    if (shown_) writeAll(STDERR_FILENO, clearLine, sizeof clearLine - 1);
    shown_ = false;
}

}  // namespace frontend
