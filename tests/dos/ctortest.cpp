// CTORTEST.COM: global objects with constructors work in a .COM of ours:
// the start-up code runs them, in order, before main; their destructors
// register and never run (the program ends through INT 21h function 4Ch).
// It clears the text screen and ends with status 42 when all of that held,
// 1 otherwise.
#include "display/vga.h"

namespace {

volatile uint16_t constructed = 0;  // volatile: the constructors must run at start-up

struct Recorder {
    uint16_t order;
    Recorder() : order(static_cast<uint16_t>(constructed + 1)) { constructed = order; }
    ~Recorder() { constructed = 0; }
};

Recorder first;
Recorder second;

}  // namespace

int main() {
    biosSetMode(videoMode::text80x25);
    return first.order == 1 && second.order == 2 && constructed == 2 ? 42 : 1;
}
