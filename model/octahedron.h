// The solid: a regular octahedron centred on the origin, its faces with
// their unit normals and shades, and its per-frame transform and drawing.
#pragma once

#include <stdint.h>

#include "geometry/fixed.h"

// Three signed 32-bit components. As a face normal it is 16.16 fixed point;
// while a face is built it carries edge vectors and the raw cross product
// as plain integers.
struct FixedVector {
    int32_t x, y, z;
};

// One triangle with copies of its three vertices, the outward unit normal
// (16.16) and a brightness level: 0 to 63 when the face is turned toward
// the viewer, negative otherwise.
struct Face {
    Point3D a, b, c;
    int16_t shade;
    FixedVector normal;

    Face() = default;  // fields unset
    // Copies the points and computes the normal of (b - a) x (c - a) and the
    // shade. Collinear points (a zero normal) give normal (0, 0, 0) and
    // shade -1: a face that is never drawn.
    Face(Point3D first, Point3D second, Point3D third);
};

// The brightness level of a face from the z of its unit normal:
// ((z << 6) - 1) >> 16, which for z from 1 to 65536 is ceil(z / 1024) - 1,
// so 1-1024 give 0 and 64513-65536 give 63; 0 gives -1 and -65536 gives -65.
int16_t shadeOf(int32_t normalZ);

// y shrinks by 54613/65536 (five sixths) after rotation: the 320x200
// screen's pixels are taller than wide.
constexpr int32_t aspectScale = 54613;

struct Octahedron {
    // Vertices 0-3 are the ring around the z axis (-x, -y, +x, +y), 4 the
    // pole away from the viewer (-z), 5 the pole toward the viewer (+z).
    Point3D vertices[6];
    Point3D transformed[6];  // this frame's vertices, rotated and scaled, relative to the centre
    Face faces[8];           // this frame's faces

    explicit Octahedron(int16_t radius);

    // Rotates about z, then y, then x by the angles (whole degrees, 0-359),
    // scales y, rebuilds all eight faces and fills those turned toward the
    // viewer, in index order, into `backPage` at centre (cx, cy) in colour
    // bank * 64 + shade.
    void draw(int16_t ax, int16_t ay, int16_t az, int16_t cx, int16_t cy, int16_t bank);
};

// Moves the three vertices by the centre and fills the triangle into
// `backPage`.
void drawFace(Point3D a, Point3D b, Point3D c, int16_t cx, int16_t cy, int16_t colour);
