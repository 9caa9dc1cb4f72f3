// Writing a whole buffer to a file descriptor.
#pragma once

#include <stddef.h>

namespace frontend {

// Writes all of `size` bytes, going on after interruptions by a signal and,
// on a descriptor left non-blocking, once it takes more. Returns false on
// an error (errno tells which).
bool writeAll(int fd, const void* data, size_t size);

}  // namespace frontend
