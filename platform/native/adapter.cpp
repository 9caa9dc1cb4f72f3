// The one adapter of the machine, and its power-on.
#include "display/vga.h"
#include "platform/native/adapter.h"

namespace vga {

// Holds the state that the units share, and returns it to a known start through the same mode set
// the BIOS call uses.
Adapter adapter;

void reset(ClockSource source, WallClock wall) {
    adapter.logging = false;
    adapter.log.clear();
    adapter.onRetrace = nullptr;
    adapter.onRetraceContext = nullptr;
    adapter.onLog = nullptr;
    adapter.onLogContext = nullptr;
    // The text mode set that follows leaves the planes alone, so the pattern outlasts it.
    for (auto& word : adapter.memory.words) word = 0x5A5A5A5A;
    setMode(videoMode::text80x25);
    // Must follow the mode set, whose blank cells of 0x0720 give 0x07 here.
    adapter.text.startAttribute = static_cast<uint8_t>(adapter.text.cells[0][0] >> 8);
    adapter.clock = Clock{};
    adapter.clock.source = source;
    adapter.clock.latchPoint = LatchPoint::retraceStart;
    adapter.clock.dotsPerRead = dotsPerLine;
    adapter.clock.lastRead = noRead;
    // spend() divides by instructionsPerMs, which Clock{} has just zeroed.
    adapter.clock.cost = defaultCpuCost();
    adapter.frameCheck = FrameCheck{};
    adapter.clock.wall = wall;
    if (source == ClockSource::realClock) adapter.clock.realStartNs = wall.now();
    adapter.displayCode = 0x08;
    adapter.keyboard = Keyboard{};
    // The zero from Keyboard{} would make a key pending at the first check, as 1 >= 0.
    adapter.keyboard.checksUntilPending = -1;
}

}  // namespace vga
