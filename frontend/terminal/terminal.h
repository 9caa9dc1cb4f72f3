// The terminal front end: the model's picture drawn into the terminal on
// standard output, as truecolour symbols chosen by libchafa (256 colours in
// GNU screen) or, where the terminal answers that it has them
// (frontend/terminal/query.h), as sixel or kitty graphics, fitted to the
// terminal at the 4:3 shape of the screen. The three drawers have one face
// (frontend/terminal/drawer.h); the terminal's modes and signals are kept in
// frontend/terminal/modes.h. After the first frame only what changed is
// written: the cells whose symbol or colours differ, or an image of the
// cells in which the frame changed.
//
// The demo runs on the real clock as in the window. A thread of its own
// turns the latest scanned-out frame into text and writes it; frames that
// arrive while it is still writing, or (for symbols) sooner than the bytes
// of the frame before allow at 38 bytes a second for each cell of the
// picture, are dropped, so a slow terminal or link never holds the demo back
// and the picture keeps up with the clock. The terminal is put into
// non-canonical mode without echo, so that a key shows up at once in its
// input queue; the demo's key test looks at the queue's length and never
// reads, but while the terminal's answers are outstanding: then what comes
// is read and told from keys, the answers change the drawing when they come
// (the first frame waits half a second for them at most), and a key read
// among them is put back at the end, after the answers still outstanding
// have been waited for a while. So the key that ends the loop is still
// there for whatever reads the terminal next, and no answer is. The
// terminal's settings, the main screen and the cursor are given back on
// every way out.
#pragma once

#include <string>

namespace frontend {

bool standardOutputIsTerminal();
// Whether there is a terminal at all to take keys from: standard input or
// the controlling terminal.
bool keyboardTerminalAvailable();

// Runs the system's entry with the terminal as its screen and keyboard and
// returns its result. If writing to the terminal failed, the loop ends as if
// a key were pressed and `writeError` says what failed (otherwise empty).
int runInTerminal(std::string& writeError);

}  // namespace frontend
