// The solid's draws copied out as they run (solid_probe.h). The system's
// calls of Octahedron::draw and of rotateX come here (the linker's --wrap,
// their link names given as OCTA_PROBE_SOLID_DRAW and OCTA_PROBE_ROTATE_X by
// frontend/runner/CMakeLists.txt); the fills and square roots are watched
// through probes.h.
#include "frontend/runner/solid_probe.h"

#include <string.h>

#include "frontend/runner/probes.h"
#include "geometry/fixed.h"
#include "model/octahedron.h"

void realDraw(Octahedron*, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) asm("__real_" OCTA_PROBE_SOLID_DRAW);
void wrappedDraw(Octahedron*, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) asm("__wrap_" OCTA_PROBE_SOLID_DRAW);
Point3D realRotateX(Point3D, int16_t) asm("__real_" OCTA_PROBE_ROTATE_X);
Point3D wrappedRotateX(Point3D, int16_t) asm("__wrap_" OCTA_PROBE_ROTATE_X);

namespace {

using frontend::SolidDraw;
using frontend::SolidFace;
using frontend::SolidVertex;

SolidDraw draws[2];    // the last two, by pass mod 2
uint32_t drawsBegun = 0;
bool watching = false;
const Octahedron* solid = nullptr;  // the one being drawn, while it is
SolidDraw* current = nullptr;
int rotations = 0, roots = 0;

SolidVertex vertexOf(Point3D p) { return {p.x, p.y, p.z}; }

bool same(const SolidVertex& v, Point3D p) { return v.x == p.x && v.y == p.y && v.z == p.z; }

// The faces as the solid holds them once they are built.
void copyFaces() {
    SolidDraw& d = *current;
    for (int i = 0; i < 6; ++i) d.transformed[i] = vertexOf(solid->transformed[i]);
    for (int f = 0; f < 8; ++f) {
        const Face& face = solid->faces[f];
        SolidFace& out = d.faces[f];
        out.a = vertexOf(face.a);
        out.b = vertexOf(face.b);
        out.c = vertexOf(face.c);
        const Point3D corners[3] = {face.a, face.b, face.c};
        for (int k = 0; k < 3; ++k) {
            out.corners[k] = 0xFF;
            for (uint8_t i = 0; i < 6; ++i)
                if (same(d.transformed[i], corners[k])) out.corners[k] = i;
        }
        out.normal[0] = face.normal.x;
        out.normal[1] = face.normal.y;
        out.normal[2] = face.normal.z;
        out.shade = face.shade;
    }
    d.facesBuilt = true;
}

// A fill the draw made: the face whose vertices, moved by the centre, it
// was called with.
void watchFill(const int16_t v[6], int16_t colour, uint16_t page) {
    if (!current) return;
    if (!current->facesBuilt) copyFaces();
    SolidDraw& d = *current;
    d.page = page;
    const int16_t cx = d.centre[0], cy = d.centre[1];
    for (SolidFace& f : d.faces) {
        const int16_t at[6] = {static_cast<int16_t>(f.a.x + cx), static_cast<int16_t>(f.a.y + cy),
                               static_cast<int16_t>(f.b.x + cx), static_cast<int16_t>(f.b.y + cy),
                               static_cast<int16_t>(f.c.x + cx), static_cast<int16_t>(f.c.y + cy)};
        if (f.filled >= 0 || memcmp(at, v, sizeof at) != 0) continue;
        f.filled = static_cast<int8_t>(d.fills++);
        memcpy(f.fill, v, sizeof f.fill);
        f.colour = colour;
        return;
    }
}

// The draw builds face g and then face g + 4, for g from 0 to 3: the order
// its square roots come in.
void watchRoot(uint32_t n, uint32_t root) {
    if (!current || roots >= 8) return;
    SolidFace& f = current->faces[roots / 2 + (roots % 2) * 4];
    f.sumOfSquares = n;
    f.root = root;
    ++roots;
}

}  // namespace

void wrappedDraw(Octahedron* self, int16_t ax, int16_t ay, int16_t az, int16_t cx, int16_t cy, int16_t bank) {
    if (!watching) return realDraw(self, ax, ay, az, cx, cy, bank);
    SolidDraw& d = draws[drawsBegun % 2];
    memset(&d, 0, sizeof d);
    d.pass = drawsBegun++;
    d.angles[0] = ax;
    d.angles[1] = ay;
    d.angles[2] = az;
    d.centre[0] = cx;
    d.centre[1] = cy;
    d.bank = bank;
    for (int k = 0; k < 3; ++k) {
        d.sine[k] = sinTable[d.angles[k]];
        d.cosine[k] = cosTable[d.angles[k]];
    }
    for (int i = 0; i < 6; ++i) d.model[i] = vertexOf(self->vertices[i]);
    for (SolidFace& f : d.faces) f.filled = -1;
    solid = self;
    current = &d;
    rotations = roots = 0;
    realDraw(self, ax, ay, az, cx, cy, bank);
    if (!d.facesBuilt) copyFaces();
    d.finished = true;
    solid = nullptr;
    current = nullptr;
}

// The last of a vertex's three turns: the vertex rotated, before its y is
// scaled.
Point3D wrappedRotateX(Point3D p, int16_t angle) {
    const Point3D r = realRotateX(p, angle);
    if (current && rotations < 6) current->rotated[rotations++] = vertexOf(r);
    return r;
}

namespace frontend {

void watchSolid() {
    watching = true;
    probeWatch.fillTriangle = watchFill;
    probeWatch.squareRoot = watchRoot;
}

const SolidDraw* solidDraw(uint32_t pass) {
    const SolidDraw& d = draws[pass % 2];
    return drawsBegun > pass && d.pass == pass ? &d : nullptr;
}

}  // namespace frontend
