#include "app/animation.h"

// The velocity reverses when the position leaves [size + size/2,
// limit - size - size/2], both sides compared as unsigned 16-bit numbers.
// With size 80 the vertical limits cross (above 80 or below 120 holds for
// every y), so a moving y would reverse on every pass.
static void bounce(int16_t position, int16_t& velocity, uint16_t limit, int16_t size) {
    uint16_t half = static_cast<uint16_t>(size) / 2;
    uint16_t p = static_cast<uint16_t>(position);
    if (p > static_cast<uint16_t>(limit - size - half) || p < static_cast<uint16_t>(size + half))
        velocity = static_cast<int16_t>(-velocity);
}

// Below 0 gains 360; above 359 becomes 0 (not reduced by 360: for the
// steps used, both give the same sequence).
static void wrapAngle(int16_t& angle) {
    if (angle < 0) angle = static_cast<int16_t>(angle + 360);
    if (angle > 359) angle = 0;
}

static void add16(int16_t& value, int16_t change) { value = static_cast<int16_t>(value + change); }

void advanceAnimation(AnimationState& s) {
    add16(s.x, s.dx);
    add16(s.y, s.dy);
    add16(s.ax, s.dax);
    add16(s.ay, s.day);
    add16(s.az, s.daz);
    bounce(s.x, s.dx, 320, s.size);
    bounce(s.y, s.dy, 200, s.size);
    wrapAngle(s.ax);
    wrapAngle(s.ay);
    wrapAngle(s.az);
}
