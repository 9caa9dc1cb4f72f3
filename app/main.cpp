// The program entry: start-up, the frame loop and the exit sequence.
//
// On DOS the start-up code calls main and hands its result to INT 21h
// function 4Ch. Natively this file is compiled with main renamed to octaMain,
// which the front end calls once it has set up the adapter model.
#include "app/animation.h"
#include "display/mode.h"
#include "display/palette.h"
#include "display/vga.h"
#include "model/octahedron.h"

// The banner, printed once in text mode; its character count, 35, is the
// exit status.
static int16_t printBanner() { return consolePrint("3D transformations - by Vortelbrin\n"); }

// Without a VGA, one line on the text screen as it is, and status 1.
constexpr int16_t noVgaStatus = 1;

int main() {
    if (!vgaPresent()) {
        consolePrint("This demo needs a VGA; none was found.\r\n");
        return noVgaStatus;
    }
    enterPlanarMode();
    setupPalette();
    Octahedron solid(solidRadius);
    AnimationState state = initialAnimation;

    do {
        showPage(backPage ^ pageSize);  // the page finished in the previous pass
        waitPageShown();
        drawBackground(backPage, 128);  // the red bank, shades 50 down to 1
        solid.draw(state.ax, state.ay, state.az, state.x, state.y, state.bank);
        advanceAnimation(state);
        backPage ^= pageSize;
    } while (!keyPending());

    enterTextMode();
    return printBanner();
}
