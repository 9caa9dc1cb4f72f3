/*
 * Repeats write(2) until the whole buffer is out, and sends text to /dev/tty through a descriptor
 * opened and closed within the call.
 */
#include "frontend/tty.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace frontend {

bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write is no error: the loop sends the rest.
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void writeToControllingTerminal(const std::string& text) {
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    writeAll(fd, text.data(), text.size());
    close(fd);
}

}  // namespace frontend
