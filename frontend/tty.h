// Writing to the controlling terminal and to file descriptors.
#pragma once

#include <stddef.h>

#include <string>

namespace frontend {

// Writes all of `size` bytes, going on after interruptions by a signal.
// Returns false on an error (errno tells which).
bool writeAll(int fd, const void* data, size_t size);

// Writes `text` to the controlling terminal (/dev/tty), not to standard
// output, so that redirecting the output does not capture it. Without a
// controlling terminal writes nothing.
void writeToControllingTerminal(const std::string& text);

}  // namespace frontend
