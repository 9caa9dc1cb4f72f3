// The register trace: the demo run on the model's virtual clock with the
// access log on, written out as text (the format is in
// platform/native/MODEL.md).
#pragma once

#include <stdint.h>

#include <string>

namespace frontend {

// Writes every access of passes 0 to `passes` - 1 to `path`, or to standard
// output when `path` is "-" (frontend/files/output_file.h says how each
// kind of file is written). A file appears whole or not at all; a pipe, a
// device or a descriptor octa was started with gets each pass as soon as
// it is done. One that can't hold even the least a trace of that many
// passes takes (its file system's free space, the file size limit past the
// offset a descriptor is at) is refused before anything is written.
// Returns 0, 2 with a one-line `error` when the output can't be written,
// or 128 + the signal that stopped it.
int recordTrace(const std::string& path, uint32_t passes, std::string& error);

// The least a trace of `passes` passes takes, in bytes: the header, and for
// each pass less than the smallest of a whole cycle of the animation
// (tests/frontend/test_trace.cpp measures them), within a few percent.
uint64_t leastTraceBytes(uint32_t passes);

}  // namespace frontend
