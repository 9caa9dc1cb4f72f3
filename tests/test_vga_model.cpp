// The adapter model itself: what a store, a register write or a status read
// does, as the hardware would.
#include <signal.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "display/mode.h"
#include "display/vga.h"
#include "support.h"

using namespace testing_support;
using vga::adapter;

TEST(VideoMemory, FreshMode13hStoresThroughChain4) {
    freshAdapter(false);
    biosSetMode(videoMode::graphics320x200);
    // Address a reaches only plane a mod 4, at a with its two low bits clear.
    storeVideoByte(5, 9);
    EXPECT_EQ(adapter.memory.words[4], 0x00000900u);
    // Double-word addressing shows it as pixel 5.
    uint8_t picture[64000];
    vga::scanoutIndices(picture);
    EXPECT_EQ(picture[5], 9);
    EXPECT_EQ(picture[4], 0);
    EXPECT_EQ(picture[6], 0);
}

// Scanout follows the address counter in each addressing mode, from any
// start address, round the end of the memory; each address gives one pixel
// of each plane, plane 0 leftmost.
TEST(Scanout, FollowsTheAddressCounterInEveryModeAndWrapsAtTheEnd) {
    struct Mode {
        uint8_t underline, modeControl;
        int shift;
    } modes[] = {{0, crtc::modeControlByteMode, 0}, {0, 0, 1}, {crtc::underlineDoubleWord, 0, 2}};
    uint16_t starts[] = {0x0000, 0x4000, 0xFFF0, 0xFFFF};
    freshAdapter(false);
    for (uint32_t i = 0; i < 0x10000; ++i) adapter.memory.words[i] = i * 2654435761u;
    uint32_t palette[256];
    vga::paletteRgb(palette);
    static uint8_t indices[64000];
    static uint32_t colours[64000];
    for (const Mode& m : modes) {
        for (uint16_t start : starts) {
            adapter.crtc.registers[crtc::underlineLocation] = m.underline;
            adapter.crtc.registers[crtc::modeControl] = m.modeControl;
            adapter.crtc.registers[crtc::offset] = 40;  // 80 addresses a row
            adapter.crtc.displayStart = start;
            vga::scanoutIndices(indices);
            vga::scanoutRgb(colours);
            for (int y = 0; y < 200; ++y) {
                for (int x = 0; x < 320; ++x) {
                    uint32_t address = ((start + 80u * y + x / 4) << m.shift) & 0xFFFF;
                    uint8_t expected = static_cast<uint8_t>(adapter.memory.words[address] >> (8 * (x % 4)));
                    ASSERT_EQ(indices[y * 320 + x], expected) << "shift " << m.shift << " start " << start << " at "
                                                              << x << "," << y;
                    ASSERT_EQ(colours[y * 320 + x], palette[expected]);
                }
            }
        }
    }
}

TEST(VideoMemory, UnchainedStoresReachEveryEnabledPlane) {
    freshAdapter(false);
    enterPlanarMode();
    struct Case {
        uint8_t mask;
        uint32_t word;
    } cases[] = {{0x0F, 0x77777777}, {0x01, 0x00000077}, {0x06, 0x00777700}, {0x08, 0x77000000}, {0x00, 0}};
    for (const Case& c : cases) {
        adapter.memory.words[100] = 0;
        outWord(port::sequencerIndex, static_cast<uint16_t>(c.mask << 8 | sequencer::mapMask));
        storeVideoByte(100, 0x77);
        EXPECT_EQ(adapter.memory.words[100], c.word) << int(c.mask);
    }
    // Fills behave as the same number of single stores, and stop at the
    // end of the window.
    outWord(port::sequencerIndex, 0x0302);
    fillVideoBytes(0xFFFE, 0x11, 10);
    EXPECT_EQ(adapter.memory.words[0xFFFE], 0x1111u);
    EXPECT_EQ(adapter.memory.words[0xFFFF], 0x1111u);
    EXPECT_EQ(adapter.memory.words[0], 0u);
}

TEST(Dac, AdvancesToTheNextEntryAfterBlueAndIgnoresTheTopTwoBits) {
    freshAdapter(false);
    outByte(port::dacWriteIndex, 10);
    for (uint8_t v : {1, 2, 3, 0xC4, 5, 6}) outByte(port::dacData, v);
    EXPECT_EQ(adapter.dac.entries[10][0], 1);
    EXPECT_EQ(adapter.dac.entries[10][2], 3);
    EXPECT_EQ(adapter.dac.entries[11][0], 4);
    EXPECT_EQ(adapter.dac.entries[11][2], 6);
    uint32_t rgb[256];
    vga::paletteRgb(rgb);
    EXPECT_EQ(rgb[11], 0xFF000000u | vga::dacTo8Bit(4) << 16 | vga::dacTo8Bit(5) << 8 | vga::dacTo8Bit(6));
}

TEST(Status, TheVirtualClockShowsTheRetraceForTwoLinesOfEachFrame) {
    freshAdapter(false);
    int retraceReads = 0, edges = 0;
    bool last = false;
    for (uint32_t line = 0; line < 3 * vga::linesPerFrame; ++line) {
        bool retrace = inByte(port::inputStatus1) & statusVerticalRetrace;
        retraceReads += retrace;
        edges += retrace && !last;
        last = retrace;
    }
    EXPECT_EQ(retraceReads, 6);
    EXPECT_EQ(edges, 3);
    EXPECT_EQ(adapter.clock.framesShown, 3u);
}

namespace {

// A wall clock the test moves by hand. A sleep moves it to the time asked
// for, `lateNs` later, or fails and leaves it where it is.
struct FakeWall {
    int64_t ns;
    int64_t lateNs;
    bool failing;
    uint32_t sleeps;
};
FakeWall fake;

int64_t fakeNow() { return fake.ns; }
bool fakeSleepUntil(int64_t ns) {
    ++fake.sleeps;
    if (fake.failing) return false;
    fake.ns = std::max(fake.ns, ns) + fake.lateNs;
    return true;
}

// A fresh adapter on the real clock, whose wall clock is the fake one.
void onFakeWall() {
    fake = FakeWall{5000000000, 0, false, 0};
    vga::reset(vga::ClockSource::realClock, {fakeNow, fakeSleepUntil});
}

int64_t nsOfLines(uint64_t lines) { return vga::nsFromDots(lines * vga::dotsPerLine); }

// How far the beam is ahead of the wall clock.
int64_t aheadOfWallNs() {
    return vga::nsFromDots(adapter.clock.now) - (adapter.clock.wall.now() - adapter.clock.realStartNs);
}

struct Polling {
    uint32_t reads = 0;
    int64_t mostAheadNs = INT64_MIN;  // of the beam over the wall clock, after a read
};

// Polls for `frames` retraces as the program waits for one: until the
// retrace bit is set, then until it is clear again.
Polling waitRetraces(int frames) {
    Polling p;
    auto read = [&p] {
        const uint8_t value = inByte(port::inputStatus1);
        p.mostAheadNs = std::max(p.mostAheadNs, aheadOfWallNs());
        ++p.reads;
        return value;
    };
    for (int frame = 0; frame < frames && p.reads < 1000; ++frame) {
        while (!(read() & statusVerticalRetrace) && p.reads < 1000) {
        }
        while (read() & statusVerticalRetrace && p.reads < 1000) {
        }
    }
    return p;
}

}  // namespace

// The frame loop on the wall clock, each pass drawing for 5 ms: the wait
// from the displayed lines to the end of the retrace is one sleep, the
// three changes within half a millisecond of each other are run through at
// once, and the beam is never more than that millisecond ahead.
TEST(WallClock, TheFrameLoopSleepsOnceAFrameAndIsAtMostAMillisecondAhead) {
    onFakeWall();
    static int64_t mostAheadNs;
    mostAheadNs = INT64_MIN;
    adapter.logging = true;
    adapter.onLog = [](void*) {
        const vga::Access& a = adapter.log.back();
        if (a.kind == vga::Access::portIn && a.address == port::inputStatus1)
            mostAheadNs = std::max(mostAheadNs, aheadOfWallNs());
    };
    adapter.keyboard.poll = [](void*) { fake.ns += 5000000; };
    adapter.keyboard.checksUntilPending = 20;
    backPage = 0x0000;
    const int64_t start = fake.ns;
    EXPECT_EQ(octaMain(), 35);
    EXPECT_EQ(adapter.clock.framesShown, 20u);
    EXPECT_EQ(fake.sleeps, 20u);
    EXPECT_LE(mostAheadNs, 1000000);
    EXPECT_GT(mostAheadNs, 0);  // the end of the retrace was not slept for
    // The wall clock slept up to line 400 of the 20th frame (the rest of
    // that wait ran ahead), then the last pass drew.
    EXPECT_EQ(fake.ns - start, nsOfLines(19 * vga::linesPerFrame + 400) + 5000000);
}

// A read that comes late, after a slow pass, catches up with the wall
// clock one change of the value at a time, each at its own dot, so no
// retrace goes unseen. Only when two whole frames or more went by unread
// (the process was stopped) does the beam jump to the wall clock, over
// those frames, with one take-over of the start address for all of them.
TEST(WallClock, ALateReadSeesEveryChangeUnlessWholeFramesWentBy) {
    struct Case {
        const char* what;
        uint32_t lateLines;                       // the wall clock after the read at line 100
        std::vector<std::pair<uint8_t, uint32_t>> reads;  // value and line of each read after it
        uint64_t framesShown;
        size_t takeOvers;  // retrace entries in the log
    } cases[] = {
        // At line 55 of frame 1; the last read sleeps until its line 400.
        {"most of a frame", 404, {{0x01, 400}, {0x09, 412}, {0x01, 414}, {0x00, 0}, {0x01, 400}}, 1, 1},
        {"nearly two frames",
         853,
         {{0x01, 400}, {0x09, 412}, {0x01, 414}, {0x00, 0}, {0x01, 400}, {0x09, 412}, {0x01, 414}, {0x00, 0}, {0x01, 400}},
         2, 2},
        // Frames 0 to 2 gone by at once; the read puts the beam at line 100
        // of frame 3, where the wall clock is, and sleeps until line 400.
        {"three frames, stopped", 3 * vga::linesPerFrame, {{0x01, 400}}, 3, 1},
    };
    for (const Case& c : cases) {
        onFakeWall();
        adapter.logging = true;
        fake.ns += nsOfLines(100);
        ASSERT_EQ(inByte(port::inputStatus1), 0x00);
        fake.ns += nsOfLines(c.lateLines);
        for (const auto& [value, line] : c.reads) {
            EXPECT_EQ(inByte(port::inputStatus1), value) << c.what << ", line " << line;
            EXPECT_EQ(vga::beamPosition(), line * vga::dotsPerLine) << c.what;
        }
        EXPECT_EQ(adapter.clock.framesShown, c.framesShown) << c.what;
        EXPECT_EQ(accessesOf({vga::Access::retrace}).size(), c.takeOvers) << c.what;
        EXPECT_EQ(fake.sleeps, 1u) << c.what;  // only the last read waits
        EXPECT_LE(aheadOfWallNs(), 0) << c.what;  // the sleep ended at the wall clock's time
    }
}

// However late a sleep ends, the beam is put at the change it slept for,
// so the retrace it waited for is the one seen, and every frame is.
TEST(WallClock, ALateWakeUpStillShowsEveryRetrace) {
    onFakeWall();
    fake.lateNs = 3000000;
    EXPECT_EQ(inByte(port::inputStatus1), 0x00);  // the first read does not sleep
    EXPECT_EQ(inByte(port::inputStatus1), 0x01);  // slept until line 400 and woke at about line 494
    EXPECT_EQ(vga::beamPosition(), vga::displayEndDot);
    EXPECT_EQ(fake.sleeps, 1u);
    EXPECT_LE(waitRetraces(5).mostAheadNs, 0);
    EXPECT_EQ(adapter.clock.framesShown, 5u);
}

// A sleep that fails is not tried again for the same wait: the read
// returns with the beam at the wall clock's time, so polling goes on at
// real time (busily) and no change comes early.
TEST(WallClock, AFailedSleepLeavesTheBeamAtTheWallClock) {
    onFakeWall();
    fake.failing = true;
    std::vector<uint8_t> values;
    uint32_t reads = 0;
    while (values.empty() || values.back() == 0x00) {
        values.push_back(inByte(port::inputStatus1));
        // Behind the wall clock until the change is less than 1 ms away.
        EXPECT_LE(aheadOfWallNs(), values.back() == 0x00 ? 0 : 1000000);
        fake.ns += 1000000;
        ASSERT_LT(++reads, 100u);
    }
    // Line 400 is 12.71 ms in: the read at 12 ms moves on to it at once;
    // those at 1 to 11 ms each tried one sleep (the one at 0 found no
    // earlier value to wait for a change of).
    EXPECT_EQ(values.size(), 13u);
    EXPECT_EQ(values.back(), 0x01);
    EXPECT_EQ(fake.sleeps, 11u);
    EXPECT_EQ(vga::beamPosition(), vga::displayEndDot);
}

// The system's own clock: a signal that interrupts the sleep does not end
// it early, and an error other than that ends it at once.
TEST(WallClock, TheMonotonicSleepResumesAfterASignalAndGivesUpOnAnError) {
    const vga::WallClock wall = vga::monotonicClock();
    EXPECT_FALSE(wall.sleepUntil(-1));  // not a time: EINVAL
    static volatile sig_atomic_t alarmed;
    alarmed = 0;
    struct sigaction action {}, before {};
    action.sa_handler = [](int) { alarmed = 1; };
    sigaction(SIGALRM, &action, &before);
    itimerval every{{0, 1000}, {0, 1000}}, off{};
    setitimer(ITIMER_REAL, &every, nullptr);
    const int64_t until = wall.now() + 20000000;
    const bool slept = wall.sleepUntil(until);
    const int64_t woke = wall.now();
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &before, nullptr);
    EXPECT_TRUE(slept);
    EXPECT_GE(woke, until);
    EXPECT_EQ(alarmed, 1);  // the sleep was interrupted, every millisecond
}

// The same on the system's clock, with bounds that hold however loaded the
// machine is: the beam never runs more than a millisecond ahead of real
// time, and waiting is a handful of reads a frame, not a busy loop.
TEST(WallClock, TheRealClockPacesFramesWithoutSpinning) {
    vga::reset(vga::ClockSource::realClock);
    const Polling p = waitRetraces(3);
    // A process stopped for two frames or more skips them: at least 3.
    EXPECT_GE(adapter.clock.framesShown, 3u);
    EXPECT_LT(p.reads, 30u);
    EXPECT_LE(p.mostAheadNs, 1000000);
}

TEST(Console, PrintsAtTheCursorWrapsAndScrolls) {
    freshAdapter(false);
    adapter.text.cursorRow = 24;
    adapter.text.cursorColumn = 78;
    EXPECT_EQ(consolePrint("abc"), 3);
    // 'a' and 'b' end row 24, which scrolled up to row 23; 'c' starts the new row 24.
    EXPECT_EQ(adapter.text.cells[23][78] & 0xFF, 'a');
    EXPECT_EQ(adapter.text.cells[23][79] & 0xFF, 'b');
    EXPECT_EQ(adapter.text.cells[24][0] & 0xFF, 'c');
    EXPECT_EQ(adapter.text.cursorRow, 24);
    EXPECT_EQ(adapter.text.cursorColumn, 1);
}

TEST(Keyboard, CheckingDoesNotTakeTheKey) {
    freshAdapter(false);
    EXPECT_FALSE(keyPending());
    adapter.keyboard.pending = true;
    EXPECT_TRUE(keyPending());
    EXPECT_TRUE(keyPending());
}

TEST(Status, BitZeroCoversTheVerticalBlankingAndBitThreeTheRetrace) {
    struct Case {
        uint32_t line;
        uint8_t value;
    } cases[] = {{0, 0x00}, {399, 0x00}, {400, 0x01}, {411, 0x01}, {412, 0x09}, {413, 0x09}, {414, 0x01}, {448, 0x01}};
    for (const Case& c : cases) {
        freshAdapter(false);
        adapter.clock.dotsPerRead = 1;
        vga::advanceTo(c.line * vga::dotsPerLine + vga::dotsPerLine / 2 - 1);
        EXPECT_EQ(inByte(port::inputStatus1), c.value) << "line " << c.line;
    }
}

TEST(Status, TheStartAddressIsTakenOverAtTheLatchPoint) {
    using vga::LatchPoint;
    struct Case {
        LatchPoint latch;
        uint32_t dot;  // where in the frame it happens
    } cases[] = {{LatchPoint::retraceStart, vga::retraceStartDot},
                 {LatchPoint::displayEnd, vga::displayEndDot},
                 {LatchPoint::frameStart, vga::dotsPerFrame}};
    for (const Case& c : cases) {
        freshAdapter(false);
        adapter.clock.latchPoint = c.latch;
        int retraces = 0;
        adapter.onRetrace = [](void* n) { ++*static_cast<int*>(n); };
        adapter.onRetraceContext = &retraces;
        showPage(0x4000);
        vga::advanceTo(c.dot - 1);
        EXPECT_EQ(adapter.crtc.displayStart, 0x0000) << int(c.latch);
        vga::advanceTo(c.dot);
        EXPECT_EQ(adapter.crtc.displayStart, 0x4000) << int(c.latch);
        EXPECT_EQ(retraces, 1);
        // A write after the point waits for the next frame's.
        showPage(0x0000);
        vga::advanceTo(c.dot + vga::dotsPerFrame - 1);
        EXPECT_EQ(adapter.crtc.displayStart, 0x4000) << int(c.latch);
        vga::advanceTo(c.dot + vga::dotsPerFrame);
        EXPECT_EQ(adapter.crtc.displayStart, 0x0000) << int(c.latch);
        EXPECT_EQ(retraces, 2);
    }
}

TEST(Status, TheCostClockChargesEachAccessAtTheChosenSpeed) {
    vga::reset(vga::ClockSource::costClock);
    adapter.clock.cost = vga::CpuCost{2000, 10, 3, 50, 1000};  // 2,000 instructions a millisecond
    // 25,175 dots a millisecond: one instruction is 12.5875 dots.
    struct Step {
        void (*access)();
        uint32_t instructions;
    } steps[] = {{[] { inByte(port::inputStatus1); }, 10},
                 {[] { outByte(port::dacWriteIndex, 1); }, 10},
                 {[] { outWord(port::sequencerIndex, 0x0F02); }, 10},
                 {[] { storeVideoByte(0, 1); }, 3},
                 {[] { storeVideoWord(0, 1); }, 3},
                 {[] { fillVideoWords(0, 0, 100); }, 300},
                 {[] { fillVideoBytes(0, 0, 7); }, 21},
                 {[] { keyPending(); }, 50},
                 {[] { biosSetMode(videoMode::text80x25); }, 1000}};
    uint64_t spent = 0;
    for (const Step& s : steps) {
        s.access();
        spent += s.instructions;
        EXPECT_EQ(adapter.clock.instructions, spent);
        EXPECT_EQ(adapter.clock.now, spent * 25175 / 2000);
    }
}

// Days of play at a fast CPU: the instructions times the dots a millisecond
// pass 2^64 after about 7e14 instructions, and the beam must still move.
TEST(Status, TheCostClockKeepsGoingPastTwoToTheSixtyFourDotInstructions) {
    vga::reset(vga::ClockSource::costClock);
    adapter.clock.cost = vga::CpuCost{1000000, 10000, 3, 50, 1000};  // a million a millisecond, 251 dots a read
    adapter.clock.instructions = 800000000000000ull;  // 9.3 days in
    inByte(port::inputStatus1);
    const uint64_t at = adapter.clock.now;
    EXPECT_EQ(at, static_cast<uint64_t>(static_cast<unsigned __int128>(800000000010000ull) * 25175 / 1000000));
    const uint64_t frames = adapter.clock.framesShown;
    for (int i = 0; i < 5000 && adapter.clock.framesShown == frames; ++i) inByte(port::inputStatus1);
    EXPECT_GT(adapter.clock.framesShown, frames) << "no retrace after the wrap";
}

TEST(FrameCheck, FlagsStoresIntoThePageOnScreenOrAboutToBe) {
    using vga::LatchPoint;
    // Page 0x0000 is on screen and 0x4000 has just been written to the
    // start address; a store at `line` into `page`.
    struct Case {
        LatchPoint latch;
        uint32_t line;
        uint16_t offset;
        bool flagged;
    } cases[] = {
        // While lines are displayed, the page on screen only.
        {LatchPoint::retraceStart, 100, 0x0000, true},
        {LatchPoint::retraceStart, 100, 0x3E7F, true},   // its last displayed byte
        {LatchPoint::retraceStart, 100, 0x3E80, false},  // after row 199
        {LatchPoint::retraceStart, 100, 0x4000, false},
        {LatchPoint::frameStart, 399, 0x0010, true},
        // In the blanking, the page the next frame will show.
        {LatchPoint::retraceStart, 405, 0x0000, false},  // taken over at line 412
        {LatchPoint::retraceStart, 405, 0x4000, true},
        {LatchPoint::displayEnd, 405, 0x0000, false},    // taken over at line 400
        {LatchPoint::displayEnd, 405, 0x4000, true},
        {LatchPoint::frameStart, 430, 0x0000, false},    // taken over at the next line 0
        {LatchPoint::frameStart, 430, 0x4000, true},
    };
    for (const Case& c : cases) {
        freshAdapter(false);
        enterPlanarMode();
        adapter.clock.latchPoint = c.latch;
        adapter.frameCheck.on = true;
        showPage(0x4000);
        vga::advanceTo(c.line * vga::dotsPerLine);
        storeVideoByte(c.offset, 1);
        EXPECT_EQ(adapter.frameCheck.flaggedStores, c.flagged ? 1u : 0u)
            << "latch " << int(c.latch) << ", line " << c.line << ", offset " << c.offset;
    }
    // Every frame begun is recorded, also those one advance of the beam
    // goes over at once (a mode set on the cost clock, a stopped process).
    for (uint32_t frames : {1u, 3u, 10u}) {
        freshAdapter(false);
        enterPlanarMode();
        showPage(0x4000);
        adapter.frameCheck.on = true;
        const uint64_t from = adapter.clock.now - adapter.clock.now % vga::dotsPerFrame + vga::dotsPerFrame / 2;
        vga::advanceTo(from);
        const size_t before = adapter.frameCheck.frames.size();
        vga::advanceTo(from + frames * vga::dotsPerFrame);
        EXPECT_EQ(adapter.frameCheck.frames.size() - before, frames) << frames << " frames in one advance";
    }
    // Before the first start address write the program is setting up, and
    // nothing is looked at.
    freshAdapter(false);
    adapter.frameCheck.on = true;
    enterPlanarMode();
    EXPECT_EQ(adapter.frameCheck.flaggedStores, 0u);
}
