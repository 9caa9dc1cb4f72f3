// TRIGDUMP.COM: writes the sine and cosine tables as the program builds them
// at start-up to TRIG.BIN, for the checker to compare with the rule on the
// host: the 360 entries of sinTable, then the 360 of cosTable, each a
// little-endian 32-bit value. It clears the text screen and ends with
// status 0, or 1 when the file cannot be written.
#include "geometry/fixed.h"
#include "tools/dos/dos_calls.h"

namespace {
int32_t both[720];
}

int main() {
    biosSetMode(videoMode::text80x25);
    for (int i = 0; i < 360; ++i) {
        both[i] = sinTable[i];
        both[360 + i] = cosTable[i];
    }
    return helper::writeFile("TRIG.BIN", both, sizeof both) ? 0 : 1;
}
