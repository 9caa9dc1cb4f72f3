// OCTAPROF.COM: the frame loop of OCTA.COM, timed part by part.
//
// The same start-up, passes and exit as app/main.cpp, with the 8254 timer
// read between the parts of each pass: the page flip and the retrace wait,
// the background, the solid (transform, shading and faces) and the rest
// (animation step, page toggle, key test). Channel 0 is set to mode 2 with
// the full count for the run, so its counter falls by one every 1/1193182 s
// and the BIOS tick keeps its rate; mode 3, as the BIOS sets it, is put back
// at the end. After a warm-up of 60 passes it times 360, the whole cycle of
// the animation, and then ends as if a key had been pressed, writing
// PROFILE.TXT: the passes timed, then for each part its total and its
// longest time in timer clocks and how often it was timed. At a fixed
// cycle setting N DOSBox runs N cycles per millisecond, so a part's cost in
// cycles is clocks / 1193.182 * N.
//
// To split the solid into its geometry and its fills, it then times 100
// draws of the unturned solid (angles 0, 0, 0) and 100 fills of the four
// triangles that draw makes at those angles, on their own.
#include <stdint.h>

#include "app/animation.h"
#include "display/mode.h"
#include "display/palette.h"
#include "display/vga.h"
#include "model/octahedron.h"
#include "raster/triangle.h"
#include "tools/dos/dos_calls.h"

namespace {

namespace pit {
constexpr uint16_t channel0 = 0x40;
constexpr uint16_t control = 0x43;
constexpr uint8_t latch0 = 0x00;          // channel 0, counter latch
constexpr uint8_t rateGenerator = 0x34;   // channel 0, low then high byte, mode 2
constexpr uint8_t squareWave = 0x36;      // channel 0, low then high byte, mode 3
}  // namespace pit

constexpr uint16_t warmupPasses = 60;
constexpr uint16_t timedPasses = 360;

void setChannel0(uint8_t mode) {
    outByte(pit::control, mode);
    outByte(pit::channel0, 0);  // count 0: 65536
    outByte(pit::channel0, 0);
}

uint16_t readCounter() {
    outByte(pit::control, pit::latch0);
    uint8_t low = inByte(pit::channel0);
    uint8_t high = inByte(pit::channel0);
    return static_cast<uint16_t>(high << 8 | low);
}

struct Part {
    const char* name;
    uint32_t total;
    uint32_t longest;
    uint16_t count;
    void add(uint32_t clocks) {
        ++count;
        total += clocks;
        if (clocks > longest) longest = clocks;
    }
};

enum { wait, background, solid, rest, busy, unturnedSolid, unturnedFaces, partCount };
Part parts[partCount] = {
    {"wait", 0, 0, 0},          {"background", 0, 0, 0},    {"solid", 0, 0, 0},
    {"rest", 0, 0, 0},          {"busy", 0, 0, 0},          {"unturnedSolid", 0, 0, 0},
    {"unturnedFaces", 0, 0, 0},
};
constexpr uint16_t unturnedRepeats = 100;

// The four faces the solid draws at angles (0, 0, 0), centre (160, 100),
// bank 0.
void fillUnturnedFaces() {
    fillTriangle(160, 33, 160, 100, 80, 100, 34, backPage);
    fillTriangle(240, 100, 160, 100, 160, 33, 34, backPage);
    fillTriangle(160, 166, 160, 100, 240, 100, 34, backPage);
    fillTriangle(80, 100, 160, 100, 160, 166, 34, backPage);
}

char* put(char* out, const char* text) {
    while (*text) *out++ = *text++;
    return out;
}

char* putNumber(char* out, uint32_t n) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    while (count) *out++ = digits[--count];
    return out;
}

void writeReport(uint16_t passes) {
    static char text[512];
    char* p = put(text, "passes ");
    p = putNumber(p, passes);
    p = put(p, "\r\n");
    for (const Part& part : parts) {
        p = put(p, part.name);
        p = put(p, " ");
        p = putNumber(p, part.total);
        p = put(p, " ");
        p = putNumber(p, part.longest);
        p = put(p, " ");
        p = putNumber(p, part.count);
        p = put(p, "\r\n");
    }
    helper::writeFile("PROFILE.TXT", text, static_cast<uint16_t>(p - text));
}

}  // namespace

int main() {
    enterPlanarMode();
    setupPalette();
    Octahedron octahedron(solidRadius);
    AnimationState state = initialAnimation;
    setChannel0(pit::rateGenerator);

    uint16_t pass = 0, timed = 0;
    bool key;
    do {
        uint16_t t0 = readCounter();
        showPage(backPage ^ pageSize);
        waitVerticalRetrace();
        uint16_t t1 = readCounter();
        drawBackground(backPage, 128);
        uint16_t t2 = readCounter();
        octahedron.draw(state.ax, state.ay, state.az, state.x, state.y, state.bank);
        uint16_t t3 = readCounter();
        advanceAnimation(state);
        backPage ^= pageSize;
        key = keyPending();
        uint16_t t4 = readCounter();
        // The counter counts down and wraps every 65536 clocks, 55 ms,
        // longer than any part.
        if (pass >= warmupPasses) {
            parts[wait].add(static_cast<uint16_t>(t0 - t1));
            parts[background].add(static_cast<uint16_t>(t1 - t2));
            parts[solid].add(static_cast<uint16_t>(t2 - t3));
            parts[rest].add(static_cast<uint16_t>(t3 - t4));
            parts[busy].add(static_cast<uint16_t>(t1 - t4));
            ++timed;
        }
        ++pass;
    } while (!key && timed < timedPasses);

    for (uint16_t i = 0; i < unturnedRepeats; ++i) {
        uint16_t t0 = readCounter();
        octahedron.draw(0, 0, 0, 160, 100, 0);
        uint16_t t1 = readCounter();
        fillUnturnedFaces();
        uint16_t t2 = readCounter();
        parts[unturnedSolid].add(static_cast<uint16_t>(t0 - t1));
        parts[unturnedFaces].add(static_cast<uint16_t>(t1 - t2));
    }

    setChannel0(pit::squareWave);
    enterTextMode();
    writeReport(timed);
    return consolePrint("3D transformations - by Vortelbrin\n");
}
