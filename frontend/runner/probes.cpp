// Two things the system does that no hardware access shows: beginning to
// fill a face, and taking an integer square root. A program linked with the
// probes has its calls of fillTriangle and isqrt routed through these
// functions (the linker's --wrap, set up in frontend/runner/CMakeLists.txt,
// which also gives the functions' link names as OCTA_PROBE_FILL_TRIANGLE
// and OCTA_PROBE_ISQRT), which add an entry to the adapter's access log and
// then call the real function. The system's code stays as it is, and with
// logging off and nothing watching (probes.h) each costs two tests.
//
// --wrap sees only calls from one object file to another: a build that
// inlined across files (link-time optimisation) would leave the probes
// silent, and so would a change of either function's parameters, which
// changes its link name. The trace tests fail then.
#include "frontend/runner/probes.h"
#include "geometry/fixed.h"
#include "platform/native/adapter.h"
#include "raster/triangle.h"

frontend::ProbeWatch frontend::probeWatch;

// The linker's names for the real functions and their stand-ins.
void realFillTriangle(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, uint16_t) asm(
    "__real_" OCTA_PROBE_FILL_TRIANGLE);
uint32_t realIsqrt(uint32_t) asm("__real_" OCTA_PROBE_ISQRT);
void loggedFillTriangle(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, uint16_t) asm(
    "__wrap_" OCTA_PROBE_FILL_TRIANGLE);
uint32_t loggedIsqrt(uint32_t) asm("__wrap_" OCTA_PROBE_ISQRT);

void loggedFillTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t colour,
                        uint16_t page) {
    if (frontend::probeWatch.fillTriangle) {
        const int16_t vertices[6] = {x1, y1, x2, y2, x3, y3};
        frontend::probeWatch.fillTriangle(vertices, colour, page);
    }
    vga::logAccess(vga::Access::face, page, static_cast<uint8_t>(colour));
    realFillTriangle(x1, y1, x2, y2, x3, y3, colour, page);
}

uint32_t loggedIsqrt(uint32_t n) {
    vga::logAccess(vga::Access::squareRoot, static_cast<uint16_t>(n >> 16), static_cast<uint16_t>(n));
    const uint32_t root = realIsqrt(n);
    if (frontend::probeWatch.squareRoot) frontend::probeWatch.squareRoot(n, root);
    return root;
}
