// The terminal's modes while the player has it: the keyboard's terminal
// (standard input, or the controlling terminal when standard input is
// something else) without echo or line editing, the alternate screen with
// the cursor and line wrap off; and what gives them back on every way out:
// the end, Ctrl-Z (handed back until the process goes on), and a second
// signal while the output is stuck (at once, from the handler). A resize or
// a return from Ctrl-Z asks for the picture to be drawn afresh.
#pragma once

namespace frontend {

// Takes the terminal: `out` is the one drawn on. Returns false when
// writing to it failed (errno says why); the settings are taken all the
// same, and giveTerminalBack() undoes whatever was done.
bool takeTerminal(int out);
void giveTerminalBack();

// The terminal the keys come from, or -1.
int keyboardTerminal();
// Whether that terminal is the one drawn on, in the modes taken, so that
// questions written there are answered there.
bool keyboardIsTheScreen();

// Whether the screen must be cleared and drawn afresh, once.
bool redrawWanted();

// The drawing is writing a frame: a string of it may be cut off by what
// a signal handler writes, which then ends it first. Set by the one thread
// that draws, around each write.
void markWriting(bool writing);

}  // namespace frontend
