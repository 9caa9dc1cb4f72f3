// PRINTTST.COM: the DOS console print beyond the banner's one line. In a
// cleared 80x25 screen it puts the cursor on the bottom row, column 70, and
// prints "0123456789ABCDEF\nX\rY": the row fills up and continues on the
// next, which scrolls the screen; the line feed scrolls again and keeps the
// column; the carriage return goes back to column 0. The exit status is the
// print's count of characters, 20.
#include "display/vga.h"

int main() {
    biosSetMode(videoMode::text80x25);
    dos::videoBios({0x0200, 0, 0, 24 << 8 | 70});  // cursor to row 24, column 70
    return consolePrint("0123456789ABCDEF\nX\rY");
}
