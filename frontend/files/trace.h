// The register trace: the demo run on the model's virtual clock with the
// access log on, written out as text (the format is in
// platform/native/MODEL.md).
#pragma once

#include <stdint.h>

#include <string>

namespace frontend {

// Writes every access of passes 0 to `passes` - 1 to `path`, or to standard
// output when `path` is "-". A file appears whole or not at all; standard
// output gets each pass as soon as it is done. Returns 0, 2 with a one-line
// `error` when the output can't be written, or 128 + the signal that
// stopped it.
int recordTrace(const std::string& path, uint32_t passes, std::string& error);

}  // namespace frontend
