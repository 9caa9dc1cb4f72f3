// The terminal front end: the model's picture drawn into the terminal on
// standard output, as truecolour symbols chosen by libchafa or, where the
// terminal answers that it has them (frontend/terminal/query.h), as sixel
// or kitty graphics, fitted to the terminal at the 4:3 shape of the screen.
// After the first frame only what changed is written: the cells whose
// symbol or colours differ, or an image of the cells in which the frame
// changed.
//
// The demo runs on the real clock as in the window. A thread of its own
// turns the latest scanned-out frame into text and writes it; frames that
// arrive while it is still writing, or (for symbols) sooner than the bytes
// of the frame before allow at 38 bytes a second for each cell of the
// picture, are dropped, so a slow terminal or link never holds the demo back
// and the picture keeps up with the clock. The terminal is put into
// non-canonical mode without echo, so that a key shows up at once in its
// input queue; the demo's key test looks at the queue's length and never
// reads (only the answers to the queries at the start are read, and a key
// read among them is put back), so the key that ends the loop is still
// there for whatever reads the terminal next. The terminal's settings, the
// main screen and the cursor are given back on every way out.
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
