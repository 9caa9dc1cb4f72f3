// The register trace: spans found in the access log, and the text trace
// replayed into a freshly powered model, which must give back the page each
// pass drew (so the trace leaves nothing out).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/mode.h"
#include "display/vga.h"
#include "frontend/demo.h"
#include "frontend/trace.h"
#include "platform/native/log.h"
#include "raster/triangle.h"
#include "tests/support.h"

using namespace testing_support;
using vga::Access;
using vga::adapter;

namespace {

constexpr uint8_t colour = 0x42;

// Planar mode, the log on and empty, drawing in colour into page 0x4000.
void planarLogging() {
    freshAdapter(false);
    enterPlanarMode();
    adapter.log.clear();
    adapter.logging = true;
    rasterState.colour = colour;
    rasterState.page = 0x4000;
}

struct Extent {
    int firstPixel, pixels;
    bool operator==(const Extent& o) const { return firstPixel == o.firstPixel && pixels == o.pixels; }
};
std::ostream& operator<<(std::ostream& os, const Extent& e) { return os << e.firstPixel << "+" << e.pixels; }

std::vector<Extent> extentsFound() {
    std::vector<Extent> out;
    for (const vga::Span& s : vga::findSpans(adapter.log, vga::PortState::ofAdapter()))
        out.push_back({s.firstPixel, s.pixels});
    return out;
}

}  // namespace

TEST(SpanFinder, FindsEachDrawSpanCallWithItsPixels) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, uint16_t>> calls;  // index, count
        std::vector<Extent> expected;
        bool faceBetween = false;
    } cases[] = {
        {"head, middle and tail", {{5, 10}}, {{5, 10}}},
        {"one pixel in each plane", {{0, 1}, {321, 1}, {642, 1}, {963, 1}}, {{0, 1}, {321, 1}, {642, 1}, {963, 1}}},
        {"a whole row", {{640, 320}}, {{640, 320}}},
        {"an empty span", {{7, 0}, {8, 4}}, {{4, 0}, {8, 4}}},
        {"rows one above the other", {{1, 257}, {321, 257}}, {{1, 257}, {321, 257}}},
        // The end of one row and the start of the next are consecutive
        // bytes; a span never leaves its row.
        {"end of a row, start of the next", {{319, 1}, {320, 4}}, {{319, 1}, {320, 4}}},
        // Side by side on one row the stores look like one span; the face
        // entry that starts each triangle keeps them apart.
        {"two faces side by side", {{1, 3}, {4, 1}}, {{1, 3}, {4, 1}}, true},
        {"one span after another, same row", {{1, 3}, {4, 1}}, {{1, 4}}},
    };
    for (const Case& c : cases) {
        planarLogging();
        for (size_t i = 0; i < c.calls.size(); ++i) {
            if (i && c.faceBetween) vga::logAccess(Access::face, 0x4000, colour);
            drawSpan(c.calls[i].first, c.calls[i].second);
        }
        EXPECT_EQ(extentsFound(), c.expected) << c.what;
    }
}

TEST(SpanFinder, OneSpanPerRowOfATriangle) {
    planarLogging();
    fillTriangle(10, 0, 6, 4, 14, 4, colour, 0x4000);  // rows 0 to 4: 10-10, 9-11, 8-12, 7-13, 6-14
    std::vector<Extent> expected = {{10, 1}, {329, 3}, {648, 5}, {967, 7}, {1286, 9}};
    EXPECT_EQ(extentsFound(), expected);
    vga::PassFigures f = vga::figuresOf(adapter.log, vga::PortState::ofAdapter());
    EXPECT_EQ(f.spans, 5u);
    EXPECT_EQ(f.portWrites[int(vga::Register::mapMask)], 10u);  // 1 + 1 + 2 + 3 + 3
}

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
    auto stopAfter = [](void* context) {
        keepDrawnPage(context);
        if (drawnPages.size() == passes) adapter.keyboard.pending = true;
    };
    frontend::runDemo(vga::ClockSource::virtualClock, nullptr, stopAfter);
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
