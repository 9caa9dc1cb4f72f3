// SETMODE.COM: sets the video mode named by the argument, two hex digits
// ("SETMODE 13": 320x200 in 256 colours), through INT 10h function 00h, so
// that the next program starts in it. Exit status 0, or 1 for a bad
// argument.
#include "tools/dos/dos_calls.h"

int main() {
    int mode = helper::hexByteArgument();
    if (mode < 0) return 1;
    dos::videoBios({static_cast<uint16_t>(mode), 0, 0, 0});
    return 0;
}
