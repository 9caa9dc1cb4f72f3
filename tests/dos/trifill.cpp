// TRIFILL.COM, and natively the program of octa_native_triangles: fills a
// fixed sweep of triangles into both pages and stops at one key test, where
// GRABBER.COM (or natively the frames tool) takes both pages, so that the
// DOSBox test can compare DOS's row loop and background fill with the
// native ones byte for byte.
//
// The sweep, from a fixed 32-bit generator: small triangles all over both
// pages, whose span ends start and stop on every plane; triangles touching
// the page's edges and corners; large ones; and triangles with a vertex off
// the page, which must store nothing. Each has its own colour. Under those
// of page 0x4000 lies the background, of colours that pass 0 on their way
// down, so that the DOS fill's step from band to band is compared too.
// Planar mode and the palette as the program sets them; page 0x4000 shown,
// as before the program's first pass. Ends in text mode with status 0.
#include "display/mode.h"
#include "display/palette.h"
#include "display/vga.h"
#include "raster/triangle.h"

namespace {

uint32_t state = 12345;

uint16_t next(uint16_t range) {
    state = state * 1664525u + 1013904223u;
    return static_cast<uint16_t>((state >> 16) % range);
}

int16_t near(int16_t centre, int16_t spread, int16_t limit) {
    int16_t v = static_cast<int16_t>(centre - spread + static_cast<int16_t>(next(static_cast<uint16_t>(2 * spread + 1))));
    return v < 0 ? 0 : v > limit ? limit : v;
}

}  // namespace

// Natively the frames tool sets up the model and calls this as the program.
#if defined(OCTA_DOS)
int main() {
#else
int octaMain() {
#endif
    enterPlanarMode();
    setupPalette();
    drawBackground(0x4000, 230);  // under the triangles of one page: colours 24 down to 0, then 255 to 231
    uint8_t colour = 1;
    for (uint16_t k = 0; k < 1200; ++k, ++colour) {
        const uint16_t page = k & 1 ? 0x4000 : 0x0000;
        int16_t v[6];
        if (k % 40 == 0) {  // large
            for (int i = 0; i < 6; i += 2) {
                v[i] = static_cast<int16_t>(next(320));
                v[i + 1] = static_cast<int16_t>(next(200));
            }
        } else {  // small, anywhere, with edges and corners kept in
            const int16_t cx = static_cast<int16_t>(next(320)), cy = static_cast<int16_t>(next(200));
            for (int i = 0; i < 6; i += 2) {
                v[i] = near(cx, 12, 319);
                v[i + 1] = near(cy, 9, 199);
            }
        }
        if (k % 50 == 7) v[2 * next(3)] = static_cast<int16_t>(k % 100 == 7 ? -1 : 320);  // refused
        fillTriangle(v[0], v[1], v[2], v[3], v[4], v[5], colour, page);
    }
    showPage(0x4000);
    keyPending();  // where the grab is taken
    enterTextMode();
    return 0;
}
