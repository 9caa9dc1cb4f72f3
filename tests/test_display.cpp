// Planar mode, page flipping, the retrace wait, the palette and the
// background, run against the adapter model.
#include <gtest/gtest.h>

#include "display/mode.h"
#include "display/palette.h"
#include "display/vga.h"
#include "support.h"

using namespace testing_support;
using vga::Access;
using vga::adapter;

// Only the chain-4 bit (0x0E to 0x06), the doubleword bit (0x40 to 0x00) and the byte-mode bit
// (0xA3 to 0xE3) may change; the other bits must keep what the BIOS mode set left in them.
TEST(PlanarMode, ChangesOnlyTheAddressingBits) {
    freshAdapter();
    enterPlanarMode();
    EXPECT_EQ(adapter.mode, videoMode::graphics320x200);
    EXPECT_EQ(adapter.sequencer.registers[sequencer::memoryMode], 0x06);  // from 0x0E
    EXPECT_EQ(adapter.crtc.registers[crtc::underlineLocation], 0x00);     // from 0x40
    EXPECT_EQ(adapter.crtc.registers[crtc::modeControl], 0xE3);           // from 0xA3
    EXPECT_EQ(adapter.sequencer.registers[sequencer::mapMask], 0x0F);
    EXPECT_EQ(adapter.crtc.displayStart, 0);
}

TEST(PlanarMode, ReadsEachRegisterBeforeWritingItBack) {
    freshAdapter();
    enterPlanarMode();
    std::vector<Access> expected = {
        {Access::biosMode, 0, 0x13},
        outByteTo(0x3C4, 0x04), {Access::portIn, 0x3C5, 0x0E}, outByteTo(0x3C5, 0x06),
        outByteTo(0x3D4, 0x14), {Access::portIn, 0x3D5, 0x40}, outByteTo(0x3D5, 0x00),
        outByteTo(0x3D4, 0x17), {Access::portIn, 0x3D5, 0xA3}, outByteTo(0x3D5, 0xE3),
    };
    // The size check must abort the test, since begin() + expected.size() on a shorter log would
    // run past its end. Only this prefix is compared, because the planar clear logs its stores
    // after it.
    ASSERT_GE(adapter.log.size(), expected.size());
    EXPECT_EQ(std::vector<Access>(adapter.log.begin(), adapter.log.begin() + expected.size()), expected);
}

TEST(PlanarMode, ClearsAllFourPlanesWithWordStoresAndNoMapMaskWrite) {
    freshAdapter();
    // The BIOS clears only every fourth byte of each plane through chain 4;
    // the rest still holds the power-on junk until the planar clear.
    biosSetMode(videoMode::graphics320x200);
    EXPECT_NE(vga::planeByte(1, 1), 0);
    // A second reset discards the log of the mode set above, so the stores counted below come from
    // enterPlanarMode alone.
    freshAdapter();
    enterPlanarMode();
    auto stores = accessesOf({Access::videoByte, Access::videoWord});
    // 32768 words at offsets 0, 2, up to 0xFFFE cover 64 KB of addresses once. With all four
    // planes enabled, each store clears the same two bytes in every plane.
    ASSERT_EQ(stores.size(), 32768u);
    for (size_t i = 0; i < stores.size(); ++i) {
        ASSERT_EQ(stores[i], (Access{Access::videoWord, uint16_t(2 * i), 0})) << i;
    }
    // The clear relies on the mode set leaving the map mask at 0x0F; with a narrower mask some
    // planes would keep their junk.
    EXPECT_TRUE(accessesOf({Access::portOutWord}).empty());
    for (uint32_t a = 0; a < 0x10000; ++a) ASSERT_EQ(adapter.memory.words[a], 0u) << a;
}

TEST(PixelAddressing, PixelsLieInThePlaneOfTheirColumn) {
    // The offset is page + y * 80 + x / 4 and the plane is x % 4. For (319, 199) that is 0x4000 +
    // 15920 + 79 = 0x7E7F in plane 3; for (5, 1) it is 80 + 1 = 0x51 in plane 1.
    struct Case {
        uint16_t page;
        int x, y, plane;
        uint16_t offset;
    } cases[] = {{0x4000, 0, 0, 0, 0x4000}, {0x4000, 319, 199, 3, 0x7E7F}, {0x0000, 5, 1, 1, 0x0051}};
    for (const Case& c : cases) {
        freshAdapter(false);
        enterPlanarMode();
        // A word written to the index port carries the register index in its low byte and the data
        // in its high byte, so plane 3 gives 0x0802.
        outWord(port::sequencerIndex, static_cast<uint16_t>((1 << c.plane) << 8 | sequencer::mapMask));
        storeVideoByte(c.offset, 77);
        // Shown on screen, the byte is exactly that pixel and nothing else.
        showPage(c.page);
        // The new start address takes effect only at a retrace start, so a picture taken before
        // this wait could still show the old page.
        waitVerticalRetrace();
        uint8_t picture[64000];
        vga::scanoutIndices(picture);
        for (int i = 0; i < 64000; ++i) ASSERT_EQ(picture[i], i == c.y * 320 + c.x ? 77 : 0) << i;
    }
}

TEST(ShowPage, WritesStartAddressHighThenZeroLow) {
    // Only the high byte of the offset reaches the adapter: 0x40FF shows the page at 0x4000. Pages
    // must therefore start on a multiple of 256.
    struct Case {
        uint16_t offset, high;
    } cases[] = {{0x4000, 0x40}, {0x0000, 0x00}, {0x40FF, 0x40}};
    for (const Case& c : cases) {
        freshAdapter();
        showPage(c.offset);
        std::vector<Access> expected = {outWordTo(0x3D4, uint16_t(c.high << 8 | 0x0C)), outWordTo(0x3D4, 0x000D)};
        EXPECT_EQ(adapter.log, expected) << c.offset;
    }
}

// Puts the beam at `dot` within the first frame.
static void beamAt(uint32_t dot) {
    freshAdapter(false);
    vga::advanceTo(dot);
}

TEST(RetraceWait, ReturnsAtTheEndOfTheCurrentOrNextRetrace) {
    // Inside a retrace: that retrace's end.
    beamAt(vga::retraceStartDot + 100);
    waitVerticalRetrace();
    // Dividing the clock by the frame length gives the frame number, which tells the end of this
    // retrace from the end of the next one, where the beam position is the same.
    EXPECT_EQ(adapter.clock.now / vga::dotsPerFrame, 0u);
    EXPECT_GE(vga::beamPosition(), vga::retraceEndDot);
    // Up to one scan line of overshoot is allowed, since the wait notices the end of the retrace
    // only at its next status read.
    EXPECT_LT(vga::beamPosition(), vga::retraceEndDot + vga::dotsPerLine);
    // In the display period: the end of the next retrace.
    beamAt(vga::retraceEndDot + 10);
    waitVerticalRetrace();
    // A wait that merely looked for a clear retrace bit would return at once, still in frame 0.
    EXPECT_EQ(adapter.clock.now / vga::dotsPerFrame, 1u);
    EXPECT_GE(vga::beamPosition(), vga::retraceEndDot);
    EXPECT_LT(vga::beamPosition(), vga::retraceEndDot + vga::dotsPerLine);
}

TEST(RetraceWait, OnlyBitThreeIsRead) {
    freshAdapter();
    waitVerticalRetrace();
    auto reads = accessesOf({Access::portIn});
    ASSERT_GE(reads.size(), 2u);
    for (const Access& r : reads) EXPECT_EQ(r.address, port::inputStatus1);
    // The last two reads must show the bit set and then clear, so the wait ends on the falling
    // edge and not on a bit that was clear from the start.
    EXPECT_TRUE(!(reads.back().value & statusVerticalRetrace) && reads[reads.size() - 2].value & statusVerticalRetrace);
}

TEST(PageFlip, TheStartAddressIsTakenOverAtTheNextRetraceStart) {
    freshAdapter(false);
    enterPlanarMode();
    showPage(0x4000);
    EXPECT_EQ(adapter.crtc.displayStart, 0x0000);  // not before the retrace
    waitVerticalRetrace();
    EXPECT_EQ(adapter.crtc.displayStart, 0x4000);
}

TEST(PageFlip, AShowPageInsideARetraceWaitsForTheFollowingOne) {
    freshAdapter(false);
    enterPlanarMode();
    // Ten dots into the retrace the start address has already been latched, so the write below
    // misses this frame.
    vga::advanceTo(vga::retraceStartDot + 10);
    showPage(0x4000);
    waitVerticalRetrace();  // ends the current retrace
    EXPECT_EQ(adapter.crtc.displayStart, 0x0000);  // the page being drawn is still on screen
    waitVerticalRetrace();
    EXPECT_EQ(adapter.crtc.displayStart, 0x4000);
}

TEST(PageFlip, WaitPageShownWaitsOneMoreRetraceForAWriteInTheBlankingBeforeTheRetraceEnds) {
    // The start address written on `line` of frame 0; the wait must return
    // at the end of the retrace of frame `frame`, the first one by which
    // every latch point has taken the write over with the old page no
    // longer displayed.
    struct Case {
        uint32_t line;
        uint64_t frame;
    } cases[] = {{0, 0}, {200, 0}, {399, 0}, {400, 1}, {411, 1}, {412, 1}, {413, 1}, {414, 1}, {448, 1}};
    for (const Case& c : cases) {
        freshAdapter(false);
        enterPlanarMode();
        adapter.clock.dotsPerRead = 40;
        vga::advanceTo(c.line * vga::dotsPerLine);
        showPage(0x4000);
        waitPageShown();
        EXPECT_EQ(adapter.clock.now / vga::dotsPerFrame, c.frame) << "line " << c.line;
        EXPECT_GE(vga::beamPosition(), vga::retraceEndDot) << "line " << c.line;
        EXPECT_LT(vga::beamPosition(), vga::retraceEndDot + vga::dotsPerLine) << "line " << c.line;
    }
}

TEST(Palette, EntriesFollowTheFourRamps) {
    freshAdapter(false);
    enterPlanarMode();
    setupPalette();
    // The index is bank * 64 + level, with banks blue, green, red and yellow: 200 is 192 + 8,
    // hence (8, 8, 0).
    struct Case {
        int index;
        uint8_t r, g, b;
    } cases[] = {{0, 0, 0, 0},     {63, 0, 0, 63},    {64, 0, 0, 0},     {127, 0, 63, 0},
                 {128, 0, 0, 0},   {129, 1, 0, 0},    {178, 50, 0, 0},   {191, 63, 0, 0},
                 {192, 0, 0, 0},   {255, 63, 63, 0},  {100, 0, 36, 0},   {200, 8, 8, 0}};
    for (const Case& c : cases) {
        const uint8_t* e = adapter.dac.entries[c.index];
        EXPECT_EQ((std::vector<int>{e[0], e[1], e[2]}), (std::vector<int>{c.r, c.g, c.b})) << c.index;
    }
}

TEST(Palette, EveryEntryHasItsOwnIndexWriteInBankOrder) {
    freshAdapter();
    setupPalette();
    auto writes = accessesOf({Access::portOutByte});
    ASSERT_EQ(writes.size(), 256u * 4);
    for (int i = 0; i < 64; ++i) {
        for (int bankNo = 0; bankNo < 4; ++bankNo) {
            // Four port writes make one entry, and the bank changes fastest. Level 1 of bank 2
            // starts at write (1 * 4 + 2) * 4 = 24 and sets index 129. Successive entries lie 64
            // apart, so the DAC's automatic increment cannot replace the index writes.
            const Access* w = &writes[(i * 4 + bankNo) * 4];
            uint8_t r = bankNo >= 2 ? i : 0, g = bankNo == 1 || bankNo == 3 ? i : 0, b = bankNo == 0 ? i : 0;
            std::vector<Access> expected = {outByteTo(0x3C8, uint8_t(bankNo * 64 + i)), outByteTo(0x3C9, r),
                                            outByteTo(0x3C9, g), outByteTo(0x3C9, b)};
            ASSERT_EQ(std::vector<Access>(w, w + 4), expected) << i << " " << bankNo;
        }
    }
}

TEST(Palette, SixBitValuesBecomeEightBitByRounding) {
    // (c * 255 + 31) / 63: 0 and 63 map to the ends, and every value is the
    // nearest 8-bit level to c * 255 / 63.
    EXPECT_EQ(vga::dacTo8Bit(0), 0);
    EXPECT_EQ(vga::dacTo8Bit(63), 255);
    // 32 * 255 + 31 = 8191, and 8191 / 63 = 130; the exact value is 129.52.
    EXPECT_EQ(vga::dacTo8Bit(32), 130);
    for (int c = 0; c < 64; ++c) {
        double exact = c * 255.0 / 63;
        EXPECT_LE(std::abs(vga::dacTo8Bit(uint8_t(c)) - exact), 0.5) << c;
    }
}

// Fills every plane with `junk` after planar mode is on.
static void junkPlanes(uint8_t junk) {
    // The multiplication copies the byte into all four planes of an address: 0xEE becomes
    // 0xEEEEEEEE.
    for (auto& w : adapter.memory.words) w = junk * 0x01010101u;
}

TEST(Background, PaintsExactlyTheSixteenThousandBytesOfThePage) {
    freshAdapter(false);
    enterPlanarMode();
    junkPlanes(0xEE);
    drawBackground(0x4000, 128);
    for (uint32_t a = 0; a < 0x10000; ++a) {
        bool inPage = a >= 0x4000 && a <= 0x7E7F;
        for (int p = 0; p < 4; ++p) {
            // Dividing by 80 gives the row and by 4 the band, so colours run from 178 in band 0 to
            // 129 in band 49.
            uint8_t expected = inPage ? uint8_t(128 + 50 - (a - 0x4000) / 80 / 4) : 0xEE;
            ASSERT_EQ(vga::planeByte(p, uint16_t(a)), expected) << a << " plane " << p;
        }
    }
}

TEST(Background, BandsOfFourRowsRunDownTheBank) {
    // Colours wrap at 8 bits: base 250 gives 300 - 256 = 44 in the top band and 251 in the last.
    struct Case {
        uint8_t base;
        int row;
        uint8_t colour;
    } cases[] = {{128, 0, 178}, {128, 3, 178}, {128, 4, 177}, {128, 195, 130},
                 {128, 196, 129}, {128, 199, 129}, {250, 0, 44}, {250, 199, 251}};
    for (const Case& c : cases) {
        freshAdapter(false);
        enterPlanarMode();
        drawBackground(0x0000, c.base);
        for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(0x0000, x, c.row), c.colour) << int(c.base) << " " << c.row;
    }
}

TEST(Background, SetsTheMapMaskOnceThenStoresOnlyIntoThePage) {
    freshAdapter(false);
    enterPlanarMode();
    // Leaving only plane 0 enabled proves that drawBackground sets the mask itself.
    outWord(port::sequencerIndex, 0x0102);  // some earlier mask
    adapter.logging = true;
    drawBackground(0x4000, 128);
    ASSERT_FALSE(adapter.log.empty());
    EXPECT_EQ(adapter.log.front(), outWordTo(0x3C4, 0x0F02));
    auto stores = accessesOf({Access::videoWord});
    ASSERT_EQ(stores.size(), 8000u);
    EXPECT_EQ(stores.front(), (Access{Access::videoWord, 0x4000, 178 * 0x0101}));
    // The last word, at 0x7E7E, also fills 0x7E7F, the final byte of the page.
    EXPECT_EQ(stores.back(), (Access{Access::videoWord, 0x7E7E, 129 * 0x0101}));
    EXPECT_EQ(accessesOf({Access::portOutWord}).size(), 1u);
}
