// The console: the key-waiting test (on DOS, the BIOS keyboard's) and the
// print that writes straight into the 80x25 text screen.
#include "display/vga.h"
#include "platform/native/adapter.h"

using namespace vga;

bool keyPending() {
    Keyboard& k = adapter.keyboard;
    spend(adapter.clock.cost.keyCheck);
    // Logged before the poll, which may read the log; the entry gets the
    // answer once it is known, unless the poll took the log away.
    logAccess(Access::keyCheck, 0, 0);
    const size_t entries = adapter.log.size();
    if (k.poll) k.poll(k.pollContext);
    ++k.checks;
    if (k.checksUntilPending >= 0 && k.checks >= static_cast<uint32_t>(k.checksUntilPending)) k.pending = true;
    if (adapter.logging && entries && adapter.log.size() == entries) adapter.log.back().value = k.pending;
    return k.pending;
}

// Moves everything up one row and blanks the bottom row.
static void scrollUp(TextScreen& t, uint8_t attribute) {
    for (int r = 1; r < TextScreen::rows; ++r)
        for (int c = 0; c < TextScreen::columns; ++c) t.cells[r - 1][c] = t.cells[r][c];
    for (auto& cell : t.cells[TextScreen::rows - 1]) cell = static_cast<uint16_t>(attribute << 8 | ' ');
}

int16_t consolePrint(const char* text) {
    TextScreen& t = adapter.text;
    uint8_t attribute = t.startAttribute & 0x7F;  // blink off
    int16_t written = 0;
    for (const char* p = text; *p; ++p, ++written) {
        char ch = *p;
        if (ch == '\n') {
            ++t.cursorRow;  // down one row, same column
        } else if (ch == '\r') {
            t.cursorColumn = 0;
        } else {
            t.cells[t.cursorRow][t.cursorColumn] = static_cast<uint16_t>(attribute << 8 | uint8_t(ch));
            if (++t.cursorColumn == TextScreen::columns) {
                t.cursorColumn = 0;
                ++t.cursorRow;
            }
        }
        if (t.cursorRow == TextScreen::rows) {
            scrollUp(t, attribute);
            t.cursorRow = TextScreen::rows - 1;
        }
    }
    return written;
}

std::string vga::textScreenLines() {
    std::string out;
    for (int r = 0; r <= adapter.text.cursorRow && r < TextScreen::rows; ++r) {
        std::string line;
        for (uint16_t cell : adapter.text.cells[r]) line += static_cast<char>(cell & 0xFF);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();
        if (r == adapter.text.cursorRow && line.empty()) break;
        out += line;
        out += '\n';
    }
    return out;
}
