// Two things the system does that no hardware access shows: beginning to
// fill a face, and taking an integer square root. The program is linked
// with its calls of fillTriangle and isqrt routed through these functions
// (the linker's --wrap, see frontend/CMakeLists.txt), which add an entry to
// the adapter's access log and then call the real function. The system's
// code stays as it is, and with logging off each costs one test.
#include "geometry/fixed.h"
#include "platform/native/adapter.h"
#include "raster/triangle.h"

// The linker's names for the real functions and their stand-ins.
void realFillTriangle(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, uint16_t) asm(
    "__real__Z12fillTrianglessssssst");
uint32_t realIsqrt(uint32_t) asm("__real__Z5isqrtj");
void loggedFillTriangle(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, uint16_t) asm(
    "__wrap__Z12fillTrianglessssssst");
uint32_t loggedIsqrt(uint32_t) asm("__wrap__Z5isqrtj");

void loggedFillTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t colour,
                        uint16_t page) {
    vga::logAccess(vga::Access::face, page, static_cast<uint8_t>(colour));
    realFillTriangle(x1, y1, x2, y2, x3, y3, colour, page);
}

uint32_t loggedIsqrt(uint32_t n) {
    vga::logAccess(vga::Access::squareRoot, static_cast<uint16_t>(n >> 16), static_cast<uint16_t>(n));
    return realIsqrt(n);
}
