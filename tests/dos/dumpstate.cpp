// DUMPSTAT.COM: writes what a program left behind to the file named by its
// argument, for the checker to read on the host. The layout, little-endian:
//   0-3999  the 80x25 text cells of page 0 at B800:0000, B000:0000 in mode 07h
//           (character, attribute)
//   4000    BIOS video mode (0040:0049)
//   4001    cursor column, 4002 cursor row of page 0 (0040:0050)
//   4003    active display page (0040:0062)
//   4004    1 if a keystroke waits in the BIOS buffer, else 0
//   4005    that keystroke, scan code high, character low (0 if none)
//   4007    how many keystrokes the buffer held, up to 16, then 4008 on
//           each of them in turn, as INT 16h takes them out (the rest 0)
// Exit status 0, or 1 when the file cannot be written.
#include "tools/dos/dos_calls.h"

namespace {
constexpr uint16_t textBytes = 4000;
constexpr uint16_t mostKeys = 16;
constexpr uint16_t stateBytes = textBytes + 8 + 2 * mostKeys;
uint8_t state[stateBytes];
}

int main() {
    uint16_t mode = dos::farWord(dos::biosDataSegment, 0x49);
    for (uint16_t i = 0; i < textBytes; i += 2) {
        uint16_t cell = dos::farWord(dos::textSegment(static_cast<uint8_t>(mode)), i);
        state[i] = static_cast<uint8_t>(cell);
        state[i + 1] = static_cast<uint8_t>(cell >> 8);
    }
    uint16_t cursor = dos::farWord(dos::biosDataSegment, 0x50);
    uint16_t page = dos::farWord(dos::biosDataSegment, 0x62);
    uint16_t key = 0;
    bool pending = helper::peekKey(key);
    if (!pending) key = 0;
    uint8_t* p = state + textBytes;
    *p++ = static_cast<uint8_t>(mode);
    *p++ = static_cast<uint8_t>(cursor);
    *p++ = static_cast<uint8_t>(cursor >> 8);
    *p++ = static_cast<uint8_t>(page);
    *p++ = pending;
    *p++ = static_cast<uint8_t>(key);
    *p++ = static_cast<uint8_t>(key >> 8);
    uint8_t* count = p++;
    while (*count < mostKeys && helper::peekKey(key)) {
        helper::takeKey();
        *p++ = static_cast<uint8_t>(key);
        *p++ = static_cast<uint8_t>(key >> 8);
        ++*count;
    }

    const char* name = helper::firstArgument();
    if (!*name) return 1;
    return helper::writeFile(name, state, stateBytes) ? 0 : 1;
}
