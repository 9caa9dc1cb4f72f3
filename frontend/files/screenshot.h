// A screenshot: one frame of the demo as an 8-bit indexed PNG with the
// DAC as its palette.
#pragma once

#include <stdint.h>

#include <string>

#include "frontend/files/formats.h"

namespace frontend {

// Writes frame `settings.frame` to `path`: the statuses of a Writer. The demo
// runs only to the first pass that draws the same picture, so any frame
// takes about as long as the first ones.
int recordScreenshot(const std::string& path, const RecordSettings& settings, std::string& error);

}  // namespace frontend
