// Recording: the demo run on the model's virtual clock, as fast as the
// machine allows, with what the display shows written to a file.
//
// Frame f is the picture drawn in pass f of the loop (counting from 0),
// which the display takes over at the retrace of pass f + 1. A recording of
// N frames therefore runs N + 1 passes; the key that ends the loop is
// pressed at the retrace that shows the last frame wanted.
#pragma once

#include <stdint.h>

#include <string>

#include "frontend/options.h"

namespace frontend {

// Writes an animated PNG or a GIF of frames 0 to `frames` - 1 to `path`.
// Returns 0, 2 with a one-line `error` when the file can't be written (and
// then nothing is left behind), or 128 + the signal that stopped it.
int recordAnimation(const std::string& path, FileFormat format, uint32_t frames, std::string& error);

// Writes frame `frame` as an 8-bit indexed PNG with the DAC as its palette.
// The demo runs only to the first pass that draws the same picture, so any
// frame takes about as long as the first ones.
int recordScreenshot(const std::string& path, uint32_t frame, std::string& error);

}  // namespace frontend
