// The whole program on the adapter model: start-up, the frame loop, the
// exit sequence and what the screen holds afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "app/animation.h"
#include "display/mode.h"
#include "display/palette.h"
#include "display/vga.h"
#include "model/octahedron.h"
#include "support.h"

using namespace testing_support;
using vga::Access;
using vga::adapter;

namespace {

// Runs the program with a key becoming pending at the `passes`-th check.
int runPasses(int passes, bool logging = true) {
    freshAdapter(logging);
    backPage = 0x0000;
    adapter.keyboard.checksUntilPending = passes;
    return octaMain();
}

// The Start Address High values written, one per showPage.
std::vector<uint8_t> pagesShown() {
    std::vector<uint8_t> highs;
    for (const Access& a : adapter.log)
        if (a.kind == Access::portOutWord && a.address == port::crtcIndex && (a.value & 0xFF) == crtc::startAddressHigh)
            highs.push_back(uint8_t(a.value >> 8));
    return highs;
}

}  // namespace

TEST(FrameLoop, AKeyPendingAtStartStillRunsOneFullPass) {
    freshAdapter();
    backPage = 0x0000;
    adapter.keyboard.pending = true;
    EXPECT_EQ(octaMain(), 35);
    EXPECT_EQ(pagesShown(), std::vector<uint8_t>{0x40});  // the blank page, never page 0
    EXPECT_EQ(accessesOf({Access::keyCheck}).size(), 1u);
    // The frame went into page 0x0000: the last background store is its last word.
    auto words = accessesOf({Access::videoWord});
    EXPECT_EQ(words.back().address, 0x3E7E);
    EXPECT_EQ(backPage, 0x4000);
}

TEST(FrameLoop, PagesAlternateAndEachIsShownThePassAfterItWasDrawn) {
    EXPECT_EQ(runPasses(1), 35);
    EXPECT_EQ(backPage, 0x4000);
    EXPECT_EQ(runPasses(2), 35);
    EXPECT_EQ(backPage, 0x0000);
    EXPECT_EQ(runPasses(5), 35);
    EXPECT_EQ(pagesShown(), (std::vector<uint8_t>{0x40, 0x00, 0x40, 0x00, 0x40}));
}

TEST(FrameLoop, EveryPassWaitsForItsOwnRetraceBeforeDrawing) {
    runPasses(3);
    // Order within a pass: showPage, status reads ending in retrace then
    // display, the background, the key check.
    uint64_t showIndex = 0, passes = 0;
    bool sawRetrace = false, waited = false;
    for (size_t i = 0; i < adapter.log.size(); ++i) {
        const Access& a = adapter.log[i];
        if (a.kind == Access::portOutWord && (a.value & 0xFF) == crtc::startAddressHigh) {
            showIndex = i;
            sawRetrace = waited = false;
        } else if (a.kind == Access::portIn && a.address == port::inputStatus1) {
            if (a.value & statusVerticalRetrace) sawRetrace = true;
            else if (sawRetrace) waited = true;
        } else if (a.kind == Access::videoWord && showIndex) {
            ASSERT_TRUE(waited) << "store before the retrace ended, entry " << i;
        } else if (a.kind == Access::keyCheck) {
            ++passes;
        }
    }
    EXPECT_EQ(passes, 3u);
    EXPECT_EQ(adapter.clock.framesShown, 3u);
}

TEST(FrameLoop, TheFrameOnScreenIsThePageDrawnInThePassBefore) {
    // What the display shows at each pass's key check.
    struct Seen {
        uint16_t start;
        uint8_t topLeft;
    };
    static std::vector<Seen> seen;
    seen.clear();
    freshAdapter(false);
    backPage = 0x0000;
    adapter.keyboard.checksUntilPending = 3;
    adapter.keyboard.poll = [](void*) {
        uint8_t picture[64000];
        vga::scanoutIndices(picture);
        seen.push_back({adapter.crtc.displayStart, picture[0]});
    };
    octaMain();
    // Pass 0 shows the blank page 0x4000; pass 1 shows page 0x0000, drawn in
    // pass 0; pass 2 shows page 0x4000, drawn in pass 1. The top left pixel
    // of a drawn page is the background's: row 0 is the top band, colour
    // 128 + 50, shade 50 of the red bank (drawBackground(page, 128)); the
    // solid never reaches the corner.
    const uint8_t background = bank::red * shadesPerBank + 50;
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].start, 0x4000);
    EXPECT_EQ(seen[0].topLeft, 0);
    EXPECT_EQ(seen[1].start, 0x0000);
    EXPECT_EQ(seen[1].topLeft, background);
    EXPECT_EQ(seen[2].start, 0x4000);
    EXPECT_EQ(seen[2].topLeft, background);
}

TEST(ExitSequence, TextModeBannerCursorAndStatus) {
    freshAdapter(false);
    adapter.text.startAttribute = 0x9E;  // blinking yellow on blue
    adapter.keyboard.checksUntilPending = 2;
    EXPECT_EQ(octaMain(), 35);
    EXPECT_EQ(adapter.mode, videoMode::text80x25);
    const char banner[] = "3D transformations - by Vortelbrin";
    for (int c = 0; c < 80; ++c) {
        uint16_t cell = adapter.text.cells[0][c];
        if (c < 34) {
            EXPECT_EQ(cell, 0x1E00 | uint8_t(banner[c])) << c;  // the blink bit cleared
        } else {
            EXPECT_EQ(cell, 0x0720) << c;
        }
    }
    for (int r = 1; r < 25; ++r)
        for (int c = 0; c < 80; ++c) ASSERT_EQ(adapter.text.cells[r][c], 0x0720);
    EXPECT_EQ(adapter.text.cursorRow, 1);
    EXPECT_EQ(adapter.text.cursorColumn, 34);
    EXPECT_TRUE(adapter.keyboard.pending);  // the key that ended the loop is still there
}

TEST(NoVga, OneLineOnTheTextScreenAsItIsAndStatusOne) {
    // What the video BIOS's display combination call answers: nothing (a
    // BIOS from before the VGA), MDA, CGA, EGA, MCGA; a VGA with a
    // monochrome or a colour display.
    struct Case {
        uint8_t code;
        bool vga;
    } cases[] = {{0x00, false}, {0x01, false}, {0x02, false}, {0x04, false},
                 {0x0C, false}, {0x07, true},  {0x08, true}};
    for (const Case& c : cases) {
        freshAdapter();
        adapter.displayCode = c.code;
        adapter.keyboard.pending = true;
        consolePrint("C>OCTA\r\n");  // the screen as the program finds it
        adapter.log.clear();
        int status = octaMain();
        if (c.vga) {
            EXPECT_EQ(status, 35) << int(c.code);
            continue;
        }
        EXPECT_EQ(status, 1) << int(c.code);
        EXPECT_EQ(vga::textScreenLines(), "C>OCTA\nThis demo needs a VGA; none was found.\n") << int(c.code);
        EXPECT_EQ(adapter.text.cursorRow, 2);
        EXPECT_EQ(adapter.text.cursorColumn, 0);
        EXPECT_EQ(adapter.mode, videoMode::text80x25);
        EXPECT_EQ(adapter.log, std::vector<Access>{}) << "no mode set, register, store or key test";
        EXPECT_TRUE(adapter.keyboard.pending);
    }
}

TEST(ExitSequence, TheBannerIsTheOnlyTextAndComesAfterTheGraphics) {
    runPasses(1);
    auto modes = accessesOf({Access::biosMode});
    EXPECT_EQ(modes, (std::vector<Access>{{Access::biosMode, 0, 0x13}, {Access::biosMode, 0, 0x03}}));
    EXPECT_EQ(adapter.log.back().kind, Access::biosMode);  // nothing touches the hardware after it
    EXPECT_EQ(vga::textScreenLines(), "3D transformations - by Vortelbrin\n");
}

TEST(Animation, AnglesRunThroughTheCycle) {
    AnimationState s = initialAnimation;
    for (int n = 0; n < 720; ++n) {
        ASSERT_EQ(s.ax, 2 * n % 360) << n;
        ASSERT_EQ(s.ay, n % 360) << n;
        ASSERT_EQ(s.az, 2 * n % 360) << n;
        ASSERT_EQ(s.x, 160);
        ASSERT_EQ(s.y, 100);
        advanceAnimation(s);
    }
}

TEST(Animation, AnglesWrapIntoWholeDegrees) {
    struct Case {
        int16_t angle, step, after;
    } cases[] = {{358, 2, 0}, {359, 1, 0}, {359, 5, 0} /* set to 0, not 4 */, {1, -2, 359}, {0, -1, 359}, {100, 3, 103}};
    for (const Case& c : cases) {
        AnimationState s = initialAnimation;
        s.ax = s.ay = s.az = c.angle;
        s.dax = s.day = s.daz = c.step;
        advanceAnimation(s);
        EXPECT_EQ(s.ax, c.after) << c.angle << " + " << c.step;
        EXPECT_EQ(s.ay, c.after);
        EXPECT_EQ(s.az, c.after);
    }
}

TEST(Animation, BounceLimitsForSize80) {
    struct Case {
        int16_t x, dx, dxAfter;
    } horizontal[] = {{198, 2, 2},   {199, 2, -2} /* 201 > 200 */, {122, -2, -2}, {121, -2, 2} /* 119 < 120 */,
                      {160, 5, 5},   {-50, 3, -3} /* negative is far above 200 unsigned */};
    for (const Case& c : horizontal) {
        AnimationState s = initialAnimation;
        s.x = c.x;
        s.dx = c.dx;
        advanceAnimation(s);
        EXPECT_EQ(s.dx, c.dxAfter) << c.x << " + " << c.dx;
    }
    // Vertically the limits cross (above 80 or below 120 holds for every y):
    // a moving y reverses on every pass and so stays between two rows.
    AnimationState s = initialAnimation;
    s.dy = 1;
    for (int pass = 0; pass < 6; ++pass) {
        advanceAnimation(s);
        EXPECT_EQ(s.dy, pass % 2 ? 1 : -1);
        EXPECT_EQ(s.y, pass % 2 ? 100 : 101);
    }
}

namespace {

// The pixels of a page that the closed form of one pass's frame gets wrong:
// the background's 50 bands of four rows, shades 50 down to 1 of the red
// bank (128 + 50 - y / 4), and over it the solid at angles (ax, ay, az)
// about (160, 100): the regular octahedron of radius 80, its vertices
// turned about z, then y, then x, each pair (a, b) to
// floor(a cos - b sin), floor(a sin + b cos) with the sine and cosine in
// 16.16 truncated toward zero, y then shrunk by floor(y * 54613 / 65536),
// seen along z. The faces toward the viewer of a convex solid cover its
// outline, the convex hull of the six vertices seen, in the blue bank (0 to
// 63). Pixels within `margin` of the outline are left out: which of them a
// face fills is the rasteriser's rule, proven in its own tests.
int closedFormFaults(const std::vector<uint32_t>& page, int ax, int ay, int az, double margin = 1.5) {
    auto turn = [](int64_t& a, int64_t& b, int degrees) {
        // Exact at 0 degrees, the only multiple of 30 the passes here reach.
        const double radians = degrees * 3.14159265358979323846 / 180;
        const int64_t s = degrees == 0 ? 0 : int64_t(std::trunc(std::sin(radians) * 65536));
        const int64_t c = degrees == 0 ? 65536 : int64_t(std::trunc(std::cos(radians) * 65536));
        auto floorShift = [](int64_t v) { return v >= 0 ? v / 65536 : -((-v + 65535) / 65536); };
        const int64_t was = a;
        a = floorShift(was * c - b * s);
        b = floorShift(was * s + b * c);
    };
    std::vector<std::pair<double, double>> seen;
    const int64_t r = 80;
    for (const auto& v : {std::array<int64_t, 3>{-r, 0, 0}, {0, -r, 0}, {r, 0, 0}, {0, r, 0}, {0, 0, -r}, {0, 0, r}}) {
        int64_t x = v[0], y = v[1], z = v[2];
        turn(x, y, az);
        turn(x, z, ay);
        turn(y, z, ax);
        const int64_t shrunk = y * 54613;
        seen.emplace_back(160 + x, 100 + (shrunk >= 0 ? shrunk / 65536 : -((-shrunk + 65535) / 65536)));
    }
    // The hull, by gift wrapping from the leftmost point, counter-clockwise
    // in screen terms (y down): every other point on one side of each edge.
    std::vector<std::pair<double, double>> hull;
    size_t at = 0;
    for (size_t i = 1; i < seen.size(); ++i)
        if (seen[i].first < seen[at].first) at = i;
    auto cross = [](std::pair<double, double> o, std::pair<double, double> a, std::pair<double, double> b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    do {
        hull.push_back(seen[at]);
        size_t next = (at + 1) % seen.size();
        for (size_t i = 0; i < seen.size(); ++i)
            if (cross(seen[at], seen[next], seen[i]) < 0) next = i;
        at = next;
    } while (seen[at] != hull.front() && hull.size() <= seen.size());
    // Signed distance of a point to the outline: positive inside.
    auto inside = [&](double x, double y) {
        double least = 1e9;
        for (size_t i = 0; i < hull.size(); ++i) {
            const auto a = hull[i], b = hull[(i + 1) % hull.size()];
            const double length = std::hypot(b.first - a.first, b.second - a.second);
            least = std::min(least, cross(a, b, {x, y}) / length);
        }
        return least;
    };
    int faults = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int i = y * 320 + x;
            const uint8_t pixel = uint8_t(page[i / 4] >> (8 * (i % 4)));
            const double depth = inside(x + 0.5, y + 0.5);
            if (depth > margin && pixel >= 64) ++faults;
            if (depth < -margin && pixel != 128 + 50 - y / 4) ++faults;
        }
    }
    return faults;
}

}  // namespace

TEST(FrameLoop, EachPassDrawsTheSolidAtThatPassesAngles) {
    // The page finished in each pass, as the key check sees it.
    static std::vector<std::vector<uint32_t>> pages;
    pages.clear();
    freshAdapter(false);
    backPage = 0x0000;
    adapter.keyboard.checksUntilPending = 4;
    adapter.keyboard.poll = [](void*) {
        uint16_t drawn = backPage ^ pageSize;
        pages.emplace_back(adapter.memory.words + drawn, adapter.memory.words + drawn + 16000);
    };
    octaMain();
    ASSERT_EQ(pages.size(), 4u);
    // Pass n at the angles (2n, n, 2n) by the closed form of its frame, and
    // not at those of another pass: the outline moves more than the margin.
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(closedFormFaults(pages[n], 2 * n, n, 2 * n), 0) << "pass " << n;
        for (int other : {n - 1, n + 1}) {
            if (other >= 0) {
                EXPECT_GT(closedFormFaults(pages[n], 2 * other, other, 2 * other), 0) << n << " as " << other;
            }
        }
    }
}

namespace {

// The frame loop as it was first written: the retrace wait straight after
// showPage, wherever in the frame the start address write lands. Kept as
// the reference that the sweep below must catch tearing.
int firstFrameLoop() {
    enterPlanarMode();
    setupPalette();
    Octahedron solid(solidRadius);
    AnimationState state = initialAnimation;
    do {
        showPage(backPage ^ pageSize);
        waitVerticalRetrace();
        drawBackground(backPage, 128);
        solid.draw(state.ax, state.ay, state.az, state.x, state.y, state.bank);
        advanceAnimation(state);
        backPage ^= pageSize;
    } while (!keyPending());
    enterTextMode();
    return 35;
}

struct PaceRun {
    uint64_t flaggedStores;
    std::string unseenPasses;  // passes whose page no frame showed whole
    bool onePassPerFrame;      // exactly one frame began during each pass
};

// Runs `program` for `passes` passes on the cost clock as a CPU of `speed`
// instructions a millisecond, with the start address taken over at `latch`.
PaceRun runAtSpeed(int (*program)(), uint32_t speed, vga::LatchPoint latch, uint32_t passes) {
    vga::reset(vga::ClockSource::costClock);
    adapter.clock.cost.instructionsPerMs = speed;
    adapter.clock.latchPoint = latch;
    adapter.frameCheck.on = true;
    adapter.keyboard.checksUntilPending = static_cast<int32_t>(passes);
    backPage = 0x0000;
    program();
    const auto& frames = adapter.frameCheck.frames;
    PaceRun run{adapter.frameCheck.flaggedStores, "", true};
    // Pass n draws into page 0x0000 when n is even. It is finished at key
    // check n + 1, and its page is drawn over again by pass n + 2, after
    // key check n + 2: a frame in between must show it. With no flagged
    // store, nothing of pass n + 2 can be in it yet.
    for (uint32_t n = 0; n + 2 < passes; ++n) {
        uint16_t page = n % 2 ? pageSize : 0x0000;
        bool seen = false;
        for (const auto& f : frames) seen |= f.start == page && (f.checks == n + 1 || f.checks == n + 2);
        if (!seen) {
            run.unseenPasses += ' ';
            run.unseenPasses += std::to_string(n);
        }
    }
    for (uint32_t n = 1; n < passes; ++n) {
        int begun = 0;
        for (const auto& f : frames) begun += f.checks == n;
        run.onePassPerFrame &= begun == 1;
    }
    return run;
}

const char* latchName(vga::LatchPoint latch) {
    switch (latch) {
        case vga::LatchPoint::retraceStart: return "retrace start";
        case vga::LatchPoint::displayEnd: return "display end";
        default: return "frame start";
    }
}

}  // namespace

// CPUs from far too slow for one pass a frame to fast enough, on every
// point where an adapter may take the start address over: no store of a
// pass reaches the page on screen or about to be, and every pass is on
// screen for a whole frame. A pass of about 36,000 instructions fits a
// frame from about 2,600 instructions a millisecond on; from 3,000 on,
// every frame shows a new pass.
TEST(FramePace, WholeFramesAtEverySpeedAndLatchPoint) {
    constexpr uint32_t passes = 24;
    for (auto latch : {vga::LatchPoint::retraceStart, vga::LatchPoint::displayEnd, vga::LatchPoint::frameStart}) {
        for (uint32_t speed = 600; speed <= 4000; speed += 100) {
            PaceRun run = runAtSpeed(octaMain, speed, latch, passes);
            EXPECT_EQ(run.flaggedStores, 0u) << latchName(latch) << ", " << speed << " a ms, first at dot "
                                             << adapter.frameCheck.firstFlaggedDot;
            EXPECT_EQ(run.unseenPasses, "") << latchName(latch) << ", " << speed << " a ms";
            if (speed >= 3000) {
                EXPECT_TRUE(run.onePassPerFrame) << latchName(latch) << ", " << speed << " a ms";
            }
        }
    }
}

// The same sweep catches the first loop tearing where the adapter takes the
// start address over before or when the retrace starts. (Taken over at the
// first displayed line, a write anywhere in the blanking still reaches the
// next frame, and that loop is whole too.)
TEST(FramePace, TheFirstLoopTearsWhereTheStartAddressIsTakenOverInTheBlanking) {
    constexpr uint32_t passes = 24;
    for (auto latch : {vga::LatchPoint::retraceStart, vga::LatchPoint::displayEnd}) {
        uint64_t flagged = 0;
        for (uint32_t speed = 600; speed <= 4000; speed += 100)
            flagged += runAtSpeed(firstFrameLoop, speed, latch, passes).flaggedStores;
        EXPECT_GT(flagged, 0u) << latchName(latch);
    }
}
