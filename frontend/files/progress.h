// The progress of a long write, on standard error when it is a terminal:
// one line of frames done of the total and the time left, redrawn a few
// times a second and cleared at the end. Nothing at all otherwise.
#pragma once

#include <stdint.h>

namespace frontend {

class Progress {
public:
    // Starts the clock; shows nothing yet.
    void begin(uint32_t total);
    // `done` of the total are written.
    void update(uint32_t done);
    // Clears the line, if one was drawn.
    void end();

private:
    bool terminal_ = false;
    bool shown_ = false;
    uint32_t total_ = 0;
    int64_t start_ = 0;     // ns
    int64_t nextDraw_ = 0;  // ns
};

}  // namespace frontend
