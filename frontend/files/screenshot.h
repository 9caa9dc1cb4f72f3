// A screenshot: one frame of the demo as an 8-bit indexed PNG with the
// DAC as its palette.
#pragma once

#include <stdint.h>

#include <string>

namespace frontend {

// Writes frame `frame` to `path`: the statuses of recordAnimation. The demo
// runs only to the first pass that draws the same picture, so any frame
// takes about as long as the first ones.
int recordScreenshot(const std::string& path, uint32_t frame, std::string& error);

}  // namespace frontend
