#include "model/octahedron.h"

#include "display/mode.h"
#include "raster/triangle.h"

// Products and differences keep the low 32 bits, as the 386's 32-bit
// registers do; unsigned arithmetic says so without overflow.
static int32_t mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
static int32_t sub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
static int32_t shl32(int32_t a, int bits) { return static_cast<int32_t>(static_cast<uint32_t>(a) << bits); }

// A coordinate difference taken in 16 bits, then widened with its sign.
static int32_t difference16(int16_t a, int16_t b) { return static_cast<int16_t>(a - b); }

Face::Face(Point3D first, Point3D second, Point3D third) : a(first), b(second), c(third) {
    FixedVector u = {difference16(b.x, a.x), difference16(b.y, a.y), difference16(b.z, a.z)};
    FixedVector v = {difference16(c.x, a.x), difference16(c.y, a.y), difference16(c.z, a.z)};
    FixedVector n = {sub32(mul32(u.y, v.z), mul32(u.z, v.y)), sub32(mul32(u.z, v.x), mul32(u.x, v.z)),
                     sub32(mul32(u.x, v.y), mul32(u.y, v.x))};
    uint32_t sumOfSquares = static_cast<uint32_t>(mul32(n.x, n.x)) + static_cast<uint32_t>(mul32(n.y, n.y)) +
                            static_cast<uint32_t>(mul32(n.z, n.z));
    int32_t length = static_cast<int32_t>(isqrt(sumOfSquares));
    if (length == 0) {  // collinear points: no direction to face
        normal = {0, 0, 0};
        shade = -1;
        return;
    }
    // Each component over the length, in 16.16, truncated toward zero.
    normal = {shl32(n.x, 16) / length, shl32(n.y, 16) / length, shl32(n.z, 16) / length};
    shade = shadeOf(normal.z);
}

// A face turned straight at the viewer gets 63, not 64; the shift floors.
int16_t shadeOf(int32_t normalZ) { return static_cast<int16_t>((shl32(normalZ, 6) - 1) >> 16); }

Octahedron::Octahedron(int16_t radius) {
    int16_t r = radius, m = static_cast<int16_t>(-radius);
    vertices[0] = Point3D(m, 0, 0);
    vertices[1] = Point3D(0, m, 0);
    vertices[2] = Point3D(r, 0, 0);
    vertices[3] = Point3D(0, r, 0);
    vertices[4] = Point3D(0, 0, m);
    vertices[5] = Point3D(0, 0, r);
}

void Octahedron::draw(int16_t ax, int16_t ay, int16_t az, int16_t cx, int16_t cy, int16_t bank) {
    // Always from the model vertices with the absolute angles, so rounding
    // never builds up from frame to frame.
    for (int i = 0; i < 6; ++i) {
        Point3D p = rotateX(rotateY(rotateZ(vertices[i], az), ay), ax);
        p.y = static_cast<int16_t>(mul32(p.y, aspectScale) >> 16);
        transformed[i] = p;
    }
    // Face g joins ring vertices g + 1 and g through the near pole, face
    // g + 4 ring vertices g and g + 1 through the far pole; in this order
    // (b - a) x (c - a) points out of the solid.
    for (int g = 0; g < 4; ++g) {
        int next = (g + 1) % 4;
        faces[g] = Face(transformed[next], transformed[5], transformed[g]);
        faces[g + 4] = Face(transformed[g], transformed[4], transformed[next]);
    }
    // No depth sort: the viewer looks along -z, so on a convex solid the
    // faces with a positive normal z never overlap.
    for (const Face& f : faces) {
        if (f.normal.z > 0) drawFace(f.a, f.b, f.c, cx, cy, static_cast<int16_t>(bank * 64 + f.shade));
    }
}

void drawFace(Point3D a, Point3D b, Point3D c, int16_t cx, int16_t cy, int16_t colour) {
    auto at = [](int16_t v, int16_t centre) { return static_cast<int16_t>(v + centre); };
    fillTriangle(at(a.x, cx), at(a.y, cy), at(b.x, cx), at(b.y, cy), at(c.x, cx), at(c.y, cy), colour, backPage);
}
