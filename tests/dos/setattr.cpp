// SETATTR.COM: gives the cell under the cursor the attribute named by the
// argument, two hex digits ("SETATTR 9E": blinking yellow on blue), so the
// next program finds it there at start-up. INT 10h function 09h writes a
// blank with that attribute at the cursor without moving it. Exit status 0,
// or 1 for a bad argument.
#include "tools/dos/dos_calls.h"

int main() {
    int attribute = helper::hexByteArgument();
    if (attribute < 0) return 1;
    dos::Registers page = dos::videoBios({0x0F00, 0, 0, 0});  // BH = active page
    dos::videoBios({0x0920, static_cast<uint16_t>((page.bx & 0xFF00) | attribute), 1, 0});
    return 0;
}
