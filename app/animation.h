// The solid's animation: where it is, how it is turned, and how both change
// from one pass of the frame loop to the next.
#pragma once

#include <stdint.h>

struct AnimationState {
    int16_t x, y;         // screen position of the centre, pixels
    int16_t ax, ay, az;   // rotation about the x, y and z axes, whole degrees
    int16_t size;         // for the bounce limits, pixels
    int16_t bank;         // palette bank of the solid's colours
    int16_t dx, dy;       // change of x and y per pass
    int16_t dax, day, daz;  // change of the angles per pass

    bool operator==(const AnimationState&) const = default;
};

// At the centre of the screen, unturned, blue, turning by (2, 1, 2) degrees
// a pass and not moving, so pass n shows angles (2n, n, 2n) mod 360.
constexpr AnimationState initialAnimation = {160, 100, 0, 0, 0, 80, 0, 0, 0, 2, 1, 2};

// The solid's radius; equal to the initial size, but the solid does not
// read the size.
constexpr int16_t solidRadius = 80;

// One pass: move and turn, bounce off the limits, wrap the angles.
void advanceAnimation(AnimationState& s);
