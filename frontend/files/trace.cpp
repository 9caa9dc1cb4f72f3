#include "frontend/files/trace.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "frontend/files/output_file.h"
#include "frontend/runner/demo_runner.h"
#include "frontend/runner/stop.h"
#include "platform/native/log.h"

namespace frontend {

namespace {

struct TraceRun {
    OutputFile* file;  // null: standard output
    uint32_t passes;
    uint32_t pass;     // the pass being logged
    std::string text;
    bool failed;
    int errorNumber;
};

TraceRun run;

// Standard output is written with write(2) itself: a pipe whose reader
// stops reading blocks it, and a signal then cuts the write short (the
// handlers don't restart calls), which ends the trace at once where a
// stdio stream would only write the rest and block again.
bool emit(const std::string& text) {
    if (run.file)
        return run.file->write(text.data(), text.size()) &&
               (run.file->way() != OutputFile::Way::direct || run.file->flush());
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        if (stopRequested()) return false;
        ssize_t n = write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            run.errorNumber = errno;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// The smallest passes of a trace: pass 0 (the mode set, and the clearing of
// all four planes) takes 1,410,109 bytes; of the passes after it, the
// smallest in a cycle takes 363,752 (pass 342: the fewest spans), the
// largest 393,551.
constexpr uint64_t leastFirstPassBytes = 1400000;
constexpr uint64_t leastPassBytes = 360000;

// Bytes as a person reads them: "1.4 GB".
std::string sizeText(uint64_t bytes) {
    static const char* const units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1000 && unit < 6) value /= 1000, ++unit;
    char text[32];
    snprintf(text, sizeof text, unit ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

// At each pending-key check, the last access of a pass: that pass's lines
// go out and the log starts afresh for the next one. After the last pass
// wanted, the key is pressed and logging stops.
void onKeyCheck(void*) {
    vga::Adapter& a = vga::adapter;
    if (!a.logging) return;
    const bool last = run.pass + 1 == run.passes || stopRequested();
    if (last) pressKey();
    a.log.back().value = a.keyboard.pending;  // this check's answer
    run.text.clear();
    vga::appendTrace(run.text, run.pass, a.log);
    a.log.clear();
    ++run.pass;
    if (!emit(run.text)) run.failed = true;
    if (last || run.failed) {
        a.logging = false;
        pressKey();
    }
}

}  // namespace

uint64_t leastTraceBytes(uint32_t passes) {
    if (passes == 0) return 0;
    return strlen(vga::traceHeader()) + leastFirstPassBytes + uint64_t(passes - 1) * leastPassBytes;
}

int recordTrace(const std::string& path, uint32_t passes, std::string& error) {
    static OutputFile out;
    const bool toStdout = path == "-";
    if (!toStdout && !out.create(path, error)) return 2;
    if (!toStdout) {
        const uint64_t least = leastTraceBytes(passes);
        const OutputFile::Room room = out.room();
        if (least > room.bytes) {
            error = "cannot write " + path + ": a trace of " + std::to_string(passes) +
                    (passes == 1 ? " pass" : " passes") + " takes at least " + sizeText(least) +
                    (room.sizeLimit ? ", more than the file size limit (ulimit -f) of " + sizeText(room.bytes)
                                    : ", and its file system has " + sizeText(room.bytes) + " free");
            out.discard();
            return 2;
        }
    }
    run = TraceRun{};
    run.file = toStdout ? nullptr : &out;
    run.passes = passes;
    run.failed = !emit(vga::traceHeader());

    DemoHooks hooks;
    hooks.keyCheck = onKeyCheck;
    if (!run.failed) runDemo(vga::ClockSource::virtualClock, hooks, true);
    vga::adapter.logging = false;
    vga::adapter.log = {};

    const bool complete = !run.failed && run.pass == passes;
    if (!toStdout) return out.end(complete, error);
    if (int signal = stopRequested()) return 128 + signal;
    if (complete) return 0;
    error = std::string("cannot write standard output: ") + strerror(run.errorNumber);
    return 2;
}

}  // namespace frontend
