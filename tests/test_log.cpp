// Reading the access log: the spans the triangle fill wrote, found again
// from its Map Mask writes and stores, and a fill in figures.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "display/mode.h"
#include "display/vga.h"
#include "platform/native/log.h"
#include "raster/triangle.h"
#include "support.h"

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
    for (const vga::Span& s : vga::findSpans(adapter.log))
        out.push_back({s.firstPixel, s.pixels});
    return out;
}

}  // namespace

// Each port access records the register it reached, from the index last
// written when it was made, and a DAC data write its entry and component.
TEST(AccessLog, EachPortAccessRecordsWhatItReached) {
    using vga::Register;
    struct Step {
        void (*access)();
        Register reached;
        uint8_t dacEntry = 0, dacComponent = 0;
    } steps[] = {
        {[] { outByte(port::sequencerIndex, sequencer::mapMask); }, Register::sequencerIndex},
        {[] { outByte(port::sequencerData, 0x0F); }, Register::mapMask},
        {[] { inByte(port::sequencerData); }, Register::mapMask},
        {[] { inByte(port::sequencerIndex); }, Register::sequencerIndex},
        // A word at an index port: the register its low byte selects.
        {[] { outWord(port::sequencerIndex, 0x0604); }, Register::memoryMode},
        {[] { outByte(port::sequencerData, 0x06); }, Register::memoryMode},
        {[] { outWord(port::sequencerIndex, 0x0001); }, Register::otherSequencer},
        {[] { outWord(port::crtcIndex, 0x400C); }, Register::startAddressHigh},
        {[] { inByte(port::crtcData); }, Register::startAddressHigh},
        {[] { outByte(port::crtcIndex, crtc::offset); }, Register::crtcIndex},
        {[] { outByte(port::crtcData, 0x28); }, Register::otherCrtc},
        {[] { outWord(port::crtcIndex, 0x0014); }, Register::underlineLocation},
        {[] { outWord(port::crtcIndex, 0xE317); }, Register::modeControl},
        {[] { outByte(port::crtcData, 0xE3); }, Register::modeControl},
        {[] { outByte(port::dacWriteIndex, 0xFF); }, Register::dacWriteIndex},
        {[] { outByte(port::dacData, 1); }, Register::dacData, 0xFF, 0},
        {[] { outByte(port::dacData, 2); }, Register::dacData, 0xFF, 1},
        {[] { outByte(port::dacData, 3); }, Register::dacData, 0xFF, 2},
        {[] { outByte(port::dacData, 4); }, Register::dacData, 0x00, 0},  // on to the next entry, round the end
        // A word at the DAC's index port: the index, then the high byte as red.
        {[] { outWord(port::dacWriteIndex, 0x2A09); }, Register::dacWriteIndex},
        {[] { outWord(port::dacData, 0x0505); }, Register::dacData, 0x09, 1},  // the high byte to 0x3CA
        {[] { outByte(port::dacData, 6); }, Register::dacData, 0x09, 2},
        {[] { inByte(port::dacData); }, Register::otherPort},  // the DAC's ports do not answer
        {[] { inByte(port::inputStatus1); }, Register::otherPort},
        {[] { outByte(0x3C0, 0); }, Register::otherPort},
        // A mode set leaves every index at 0.
        {[] { biosSetMode(videoMode::graphics320x200); }, Register::otherPort},
        {[] { outByte(port::sequencerData, 0x03); }, Register::otherSequencer},
        {[] { outByte(port::dacData, 7); }, Register::dacData, 0x00, 0},
    };
    freshAdapter();
    for (const Step& s : steps) {
        adapter.log.clear();
        s.access();
        const Access& a = adapter.log.back();
        const size_t n = &s - steps;
        EXPECT_EQ(int(a.reached), int(s.reached)) << "step " << n;
        EXPECT_EQ(a.dacEntry, s.dacEntry) << "step " << n;
        EXPECT_EQ(a.dacComponent, s.dacComponent) << "step " << n;
    }
}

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
    vga::PassFigures f = vga::figuresOf(adapter.log);
    EXPECT_EQ(f.spans, 5u);
    EXPECT_EQ(f.portWrites[int(vga::Register::mapMask)], 10u);  // 1 + 1 + 2 + 3 + 3
}


TEST(Trace, HasOneLineForEveryAccessAndOneForEverySpan) {
    freshAdapter();
    backPage = 0x0000;
    adapter.keyboard.checksUntilPending = 1;
    octaMain();
    // The exit's mode set and beyond are not part of the pass.
    std::vector<Access> pass;
    for (const Access& a : adapter.log) {
        pass.push_back(a);
        if (a.kind == Access::keyCheck) break;
    }
    std::string text;
    vga::appendTrace(text, 0, pass);
    const vga::PassFigures f = vga::figuresOf(pass);
    std::map<std::string, uint32_t> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) ++lines[line.substr(0, line.find(' '))];
    uint32_t writes = 0;
    for (uint32_t n : f.portWrites) writes += n;
    struct Row {
        const char* verb;
        uint32_t expected;
    } rows[] = {{"pass", 1},       {"in", f.portReads},    {"store", f.byteStores}, {"storew", f.wordStores},
                {"bios", f.biosCalls}, {"key", f.keyChecks}, {"retrace", f.retraces}, {"span", f.spans}};
    for (const Row& r : rows) EXPECT_EQ(lines[r.verb], r.expected) << r.verb;
    EXPECT_EQ(lines["out"] + lines["outw"], writes);
    EXPECT_EQ(f.portWrites[int(vga::Register::dacData)], 768u);  // the four ramps
    EXPECT_GT(f.spans, 0u);
    EXPECT_EQ(lines.size(), 10u) << text.substr(0, 200);
}
