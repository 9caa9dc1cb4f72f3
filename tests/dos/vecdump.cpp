// VECDUMP.COM: writes the interrupt vector table, the 1,024 bytes at
// 0000:0000, to the file named by its argument, for the checker to compare
// the table before a program with the table after it. Its own start-up
// (platform/dos/start.S) has pointed INT 1Bh at itself, so that entry is
// written as the start-up found it. Exit status 0, or 1 when the file
// cannot be written.
#include "tools/dos/dos_calls.h"

extern "C" uint32_t dosPreviousBreakVector;

namespace {
constexpr uint16_t tableBytes = 1024;
uint16_t table[tableBytes / 2];
}

int main() {
    for (uint16_t i = 0; i < tableBytes / 2; ++i) table[i] = dos::farWord(0x0000, static_cast<uint16_t>(2 * i));
    table[2 * 0x1B] = static_cast<uint16_t>(dosPreviousBreakVector);
    table[2 * 0x1B + 1] = static_cast<uint16_t>(dosPreviousBreakVector >> 16);
    const char* name = helper::firstArgument();
    if (!*name) return 1;
    return helper::writeFile(name, table, tableBytes) ? 0 : 1;
}
