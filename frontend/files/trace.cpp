#include "frontend/files/trace.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "frontend/files/output_file.h"
#include "frontend/runner/demo_runner.h"
#include "frontend/runner/stop.h"
#include "platform/native/log.h"

namespace frontend {

namespace {

struct TraceRun {
    OutputFile* file;
    uint32_t passes;
    uint32_t pass;     // the pass being logged
    std::string text;
    bool failed;
};

TraceRun run;

// A file written directly gets each pass as soon as it is done.
bool emit(const std::string& text) {
    return run.file->write(text.data(), text.size()) &&
           (run.file->way() != OutputFile::Way::direct || run.file->flush());
}

// The smallest passes of a trace: pass 0 (the mode set, and the clearing of
// all four planes) takes 1,410,109 bytes; of the passes after it, the
// smallest in a cycle takes 363,752 (pass 342: the fewest spans), the
// largest 393,551.
constexpr uint64_t leastFirstPassBytes = 1400000;
constexpr uint64_t leastPassBytes = 360000;

// Bytes as a person reads them, "1.4 GB", with `decimals` past the point.
std::string sizeText(uint64_t bytes, int decimals = 1) {
    static const char* const units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1000 && unit < 6) value /= 1000, ++unit;
    char text[48];
    snprintf(text, sizeof text, "%.*f %s", unit ? decimals : 0, value, units[unit]);
    return text;
}

// The digits past the point that two sizes compared in one message take,
// `more` above `less`, for them not to read the same (rounding keeps their
// order); one for sizes that are the same.
int decimalsApart(uint64_t more, uint64_t less) {
    int decimals = 1;
    while (more != less && decimals < 18 && sizeText(more, decimals) == sizeText(less, decimals)) ++decimals;
    return decimals;
}

// Why a trace that takes at least `least` can't be written to `name`,
// where `room` leaves less.
std::string tooLargeText(const std::string& name, uint32_t passes, uint64_t least, const OutputFile::Room& room) {
    // The size said beside the least: the room, or the file size limit,
    // which counts the bytes before the offset too.
    const uint64_t other = room.sizeLimit ? room.bytes + room.offset : room.bytes;
    const int decimals = decimalsApart(std::max(least, other), std::min(least, other));
    std::string text = "cannot write " + name + ": a trace of " + std::to_string(passes) +
                       (passes == 1 ? " pass" : " passes") + " takes at least " + sizeText(least, decimals) + ", ";
    const std::string has = sizeText(other, decimals);
    if (!room.sizeLimit)
        return text + "and " +
               (room.temporaryFolder ? temporaryFolderText() + ", where its new contents are made first,"
                                     : std::string("its file system")) +
               " has " + has + " free";
    text += "more than the file size limit (ulimit -f) of " + has;
    if (room.offset) text += " leaves after the " + sizeText(room.offset) + " before it";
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
    const std::string name = toStdout ? "standard output" : path;
    if (!(toStdout ? out.openDescriptor(STDOUT_FILENO, name, error) : out.create(path, error))) return 2;
    const uint64_t least = leastTraceBytes(passes);
    const OutputFile::Room room = out.room();
    if (least > room.bytes) {
        error = tooLargeText(name, passes, least, room);
        out.discard();
        return 2;
    }
    run = TraceRun{};
    run.file = &out;
    run.passes = passes;
    run.failed = !emit(vga::traceHeader());

    DemoHooks hooks;
    hooks.keyCheck = onKeyCheck;
    if (!run.failed) runDemo(vga::ClockSource::virtualClock, hooks, true);
    vga::adapter.logging = false;
    vga::adapter.log = {};

    const bool complete = !run.failed && run.pass == passes;
    return out.end(complete, error);
}

}  // namespace frontend
