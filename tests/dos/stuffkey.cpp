// STUFFKEY.COM: puts keystrokes into the BIOS keyboard buffer, as if typed,
// for the program that runs next. Each argument is one keystroke as four hex
// digits, scan code then character: "STUFFKEY 1E61" is the A key, "2E03"
// Ctrl-C. Exit status 0, or 1 when an argument is not four hex digits or
// the buffer is full.
#include "tools/dos/dos_calls.h"

static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int main() {
    const char* p = helper::commandTail();
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == 0 || *p == '\r') return 0;
        uint16_t key = 0;
        for (int i = 0; i < 4; ++i, ++p) {
            int d = hexDigit(*p);
            if (d < 0) return 1;
            key = static_cast<uint16_t>(key << 4 | d);
        }
        if (*p != 0 && *p != ' ' && *p != '\t' && *p != '\r') return 1;
        if (!helper::stuffKey(key)) return 1;
    }
}
