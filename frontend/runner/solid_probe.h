// The solid as the system computed it, draw by draw: what a learner's view
// shows of the maths behind a pass (the inspector's solid card). A program
// linked with octa_solid_probe has the system's calls of the solid's draw
// and of rotateX routed through solid_probe.cpp (the linker's --wrap, as
// for the probes of probes.cpp), which copies out the values the system
// held: the angles and their table entries, each vertex rotated and scaled,
// and each face with its normal, shade, square root and fill. Nothing is
// recomputed; the system runs as it would unwatched.
#pragma once

#include <stdint.h>

namespace frontend {

struct SolidVertex {
    int16_t x, y, z;
};

struct SolidFace {
    uint8_t corners[3];         // the vertices a, b, c are, by their index
    SolidVertex a, b, c;        // as the face holds them, about the centre
    int32_t normal[3];          // 16.16
    int16_t shade;
    uint32_t sumOfSquares;      // its square root's argument
    uint32_t root;              // and result
    int8_t filled;              // its place among the draw's fills (0 first), -1 when not filled
    int16_t fill[6];            // the fill's vertices as called (x1, y1, x2, y2, x3, y3)
    int16_t colour;             // the fill's colour
};

struct SolidDraw {
    uint32_t pass;              // the draw's number from 0, which is the frame loop's pass
    int16_t angles[3];          // about x, y and z, whole degrees
    int16_t centre[2];
    int16_t bank;
    int32_t sine[3], cosine[3]; // the table entries the angles index, 16.16
    SolidVertex model[6];       // the solid's vertices
    SolidVertex rotated[6];     // after rotateZ, rotateY and rotateX
    SolidVertex transformed[6]; // and y scaled: what the faces are built from
    SolidFace faces[8];
    uint16_t page;              // the page the fills went to (their argument)
    uint8_t fills;              // fills made so far
    bool facesBuilt;            // the faces are copied: false only before the first fill
    bool finished;              // the draw has returned: a face not filled by then was culled
};

// Starts watching (sets probeWatch): from the next draw on, each is copied.
void watchSolid();

// The draw of pass `pass`, while it is one of the last two begun; null
// otherwise.
const SolidDraw* solidDraw(uint32_t pass);

}  // namespace frontend
