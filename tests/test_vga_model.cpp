// The adapter model itself: what a store, a register write or a status read
// does, as the hardware would.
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

TEST(Status, TheRealClockPacesFramesWithoutSpinning) {
    vga::reset(vga::ClockSource::realClock);
    uint64_t reads = 0;
    for (int frame = 0; frame < 3 && reads < 1000; ++frame) {
        while (!(inByte(port::inputStatus1) & statusVerticalRetrace) && reads < 1000) ++reads;
        while (inByte(port::inputStatus1) & statusVerticalRetrace && reads < 1000) ++reads;
    }
    EXPECT_EQ(adapter.clock.framesShown, 3u);
    // Repeated reads sleep until the bit changes, so a wait is a handful of
    // reads, not a busy loop.
    EXPECT_LT(reads, 30u);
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
