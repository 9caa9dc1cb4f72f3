// The register trace replayed into a freshly powered model, which must give
// back the page each pass drew (so the trace leaves nothing out).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/mode.h"
#include "display/vga.h"
#include "frontend/runner/demo_runner.h"
#include "frontend/files/trace.h"
#include "platform/native/log.h"
#include "tests/support.h"

using namespace testing_support;
using vga::adapter;

namespace {

// Every line of a trace for one pass, from its "pass" line to the next.
std::vector<std::string> passLines(const std::string& trace, uint32_t pass) {
    std::istringstream in(trace);
    std::vector<std::string> lines;
    std::string line;
    bool inside = false;
    const std::string start = "pass " + std::to_string(pass);
    while (std::getline(in, line)) {
        if (line.rfind("pass ", 0) == 0) inside = line == start;
        else if (inside) lines.push_back(line);
    }
    return lines;
}

// Replays trace lines into the adapter: writes, stores and mode sets are
// done again, reads are read again. Every store's planes are checked
// against what the trace says it reached.
void replay(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string verb;
        unsigned a = 0, v = 0;
        in >> verb >> std::hex >> a >> v;
        adapter.log.clear();
        if (verb == "out") outByte(uint16_t(a), uint8_t(v));
        else if (verb == "outw") outWord(uint16_t(a), uint16_t(v));
        else if (verb == "in") inByte(uint16_t(a));
        else if (verb == "store") storeVideoByte(uint16_t(a), uint8_t(v));
        else if (verb == "storew") storeVideoWord(uint16_t(a), uint16_t(v));
        else if (verb == "bios") {
            std::string set, mode;
            unsigned m = 0;
            std::istringstream(line) >> verb >> set >> mode >> std::hex >> m;
            biosSetMode(uint8_t(m));
        }
        if (verb == "store" || verb == "storew") {
            std::string word, planes;
            in >> word >> planes;
            char bits[5];
            uint8_t p = adapter.log.at(0).planes;
            for (int i = 0; i < 4; ++i) bits[i] = (p >> (3 - i)) & 1 ? '1' : '0';
            bits[4] = 0;
            ASSERT_EQ(planes, bits) << line;
        }
    }
}

struct PageCopy {
    uint32_t words[0x4000];
};

PageCopy pageAt(uint16_t page) {
    PageCopy c;
    for (int a = 0; a < 0x4000; ++a) c.words[a] = adapter.memory.words[page + a];
    return c;
}

// The page each pass drew, taken at its closing key check.
std::vector<PageCopy> drawnPages;
void keepDrawnPage(void*) { drawnPages.push_back(pageAt(backPage ^ 0x4000)); }

}  // namespace

TEST(Trace, EachPassReplayedIntoAFreshModelGivesThePageItDrew) {
    const uint32_t passes = 8;
    char path[] = "/tmp/octa-trace-test-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string error;
    backPage = 0x0000;
    ASSERT_EQ(frontend::recordTrace(path, passes, error), 0) << error;
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    unlink(path);
    const std::string trace = text.str();

    drawnPages.clear();
    backPage = 0x0000;
    frontend::DemoHooks hooks;
    hooks.keyCheck = [](void* context) {
        keepDrawnPage(context);
        if (drawnPages.size() == passes) frontend::pressKey();
    };
    frontend::runDemo(vga::ClockSource::virtualClock, hooks);
    ASSERT_EQ(drawnPages.size(), passes);

    for (uint32_t pass : {0u, 1u, 7u}) {
        SCOPED_TRACE(pass);
        std::vector<std::string> lines = passLines(trace, pass);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), pass + 1 == passes ? "key    pending" : "key    none pending");
        vga::reset();
        adapter.logging = true;
        replay(lines);
        adapter.logging = false;
        const uint16_t page = pass % 2 ? 0x4000 : 0x0000;
        const PageCopy replayed = pageAt(page);
        // Rows 0 to 199 of all four planes; the 384 bytes past them are
        // never drawn.
        for (int a = 0; a < 16000; ++a)
            ASSERT_EQ(replayed.words[a], drawnPages[pass].words[a]) << "offset " << a;
    }
}

// The least a trace is said to take, against the passes of a whole cycle
// traced in memory: never more than they take, and not far below.
TEST(Trace, TheLeastATraceTakesIsBelowEveryPassOfACycleAndCloseToTheSmallest) {
    static std::vector<uint64_t> sizes;
    static std::string text;
    sizes.clear();
    const uint32_t passes = 361;  // pass 0, and a cycle of 360 after it
    frontend::DemoHooks hooks;
    hooks.keyCheck = [](void*) {
        text.clear();
        vga::appendTrace(text, uint32_t(sizes.size()), adapter.log);
        adapter.log.clear();
        sizes.push_back(text.size());
        if (sizes.size() == passes) frontend::pressKey();
    };
    backPage = 0x0000;
    frontend::runDemo(vga::ClockSource::virtualClock, hooks, true);
    adapter.log = {};
    ASSERT_EQ(sizes.size(), passes);

    const uint64_t header = strlen(vga::traceHeader());
    EXPECT_EQ(frontend::leastTraceBytes(0), 0u);
    uint64_t total = header, smallest = UINT64_MAX;
    for (uint32_t n = 1; n <= passes; ++n) {
        total += sizes[n - 1];
        ASSERT_LE(frontend::leastTraceBytes(n), total) << n << " passes";
        if (n > 1) smallest = std::min(smallest, sizes[n - 1]);
    }
    EXPECT_GE(frontend::leastTraceBytes(1), header + sizes[0] * 99 / 100);
    const uint64_t perPass = frontend::leastTraceBytes(101) - frontend::leastTraceBytes(100);
    EXPECT_LE(perPass, smallest);
    EXPECT_GE(perPass, smallest * 98 / 100);
    EXPECT_GE(frontend::leastTraceBytes(passes), total * 9 / 10);
}
