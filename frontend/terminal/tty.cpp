/*
 * Writes text to the controlling terminal, and separately turns arbitrary bytes into one printable
 * line. printable walks the bytes once and asks printableSequence, at each byte from 0x80 up,
 * whether a valid character starts there. Writing does no escaping, so text that needs it has to
 * go through printable first.
 */
#include "frontend/terminal/tty.h"

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include "frontend/runner/write_all.h"

namespace frontend {

void writeToControllingTerminal(const std::string& text) {
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    writeAll(fd, text.data(), text.size());
    close(fd);
}

// The length of the UTF-8 sequence at `p` (of `left` bytes) that encodes a
// character other than a C1 control, or 0.
static size_t printableSequence(const unsigned char* p, size_t left) {
    size_t length = p[0] >= 0xF0 ? (p[0] <= 0xF4 ? 4 : 0) : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 ? 2 : 0;
    if (length == 0 || length > left) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    // The shift leaves the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. C3 A9
    // gives 3 << 6 | 0x29 = 0xE9.
    uint32_t c = p[0] & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) c = c << 6 | (p[i] & 0x3F);
    static const uint32_t smallest[] = {0, 0, 0xA0, 0x800, 0x10000};  // shorter forms, and C1 below 0xA0
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

std::string printable(const std::string& text) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t size = text.size();
    for (size_t i = 0; i < size;) {
        unsigned char c = p[i];
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
            ++i;
        } else if (size_t length = c >= 0x80 ? printableSequence(p + i, size - i) : 0) {
            out.append(text, i, length);
            i += length;
        } else {
            const char* named = c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : nullptr;
            char escape[8];
            if (!named) snprintf(escape, sizeof escape, "\\x%02x", c);
            out += named ? named : escape;
            // Only one byte is passed over, so a valid character right after a broken sequence is
            // still found.
            ++i;
        }
    }
    return out;
}

}  // namespace frontend
