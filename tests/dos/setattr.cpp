// SETATTR.COM: gives the cell under the cursor the attribute named by the
// argument, two hex digits ("SETATTR 9E": blinking yellow on blue), so the
// next program finds it there at start-up. INT 10h function 09h writes a
// blank with that attribute at the cursor without moving it. Exit status 0,
// or 1 for a bad argument.
#include "tests/dos/dos_calls.h"

int main() {
    const char* p = helper::commandTail();
    while (*p == ' ') ++p;
    uint8_t attribute = 0;
    for (int i = 0; i < 2; ++i, ++p) {
        char c = *p;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return 1;
        attribute = static_cast<uint8_t>(attribute << 4 | d);
    }
    dos::Registers page = dos::videoBios({0x0F00, 0, 0, 0});  // BH = active page
    dos::videoBios({0x0920, static_cast<uint16_t>((page.bx & 0xFF00) | attribute), 1, 0});
    return 0;
}
