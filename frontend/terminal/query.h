// What graphics the terminal shows, asked of the terminal itself.
//
// Two queries go to the terminal together: the kitty graphics protocol's
// own (a=q, which a terminal that has the protocol answers "OK") and the
// primary device attributes (ESC [ c), whose answer lists 4 where the
// terminal has sixel graphics. Every terminal answers the device attributes,
// and answers in order, so that answer ends the wait; a terminal that
// answers nothing within the timeout gets symbols. The environment (TERM,
// KONSOLE_VERSION and the like) is not looked at: inside tmux or screen it
// names the terminal outside, and the multiplexer answers for itself.
//
// The answers come in on the terminal's input, where keys come too, and a
// key must stay there unread (the key that ends the demo is left for the
// shell). No query is sent while a key already waits; the answers are
// read a byte at a time, never past the last of them; and what was read
// that is no answer, a key typed meanwhile, is put back into the input
// queue, where it ends the demo as any key does.
#pragma once

#include <stdint.h>

#include <string>

namespace frontend {

enum class Graphics : uint8_t { symbols, sixels, kitty };

// Reads the terminal's answers to the queries, byte by byte.
class TerminalAnswers {
public:
    // Takes the next byte read; returns true once the answers are complete
    // (the device attributes came), when nothing more is to be read.
    bool take(unsigned char byte);
    bool complete() const { return complete_; }
    Graphics graphics() const;
    // The bytes read that were no part of an answer, in order, and those of
    // an answer begun but not ended.
    std::string typed() const { return typed_ + pending_; }

private:
    bool refuse();

    std::string pending_;  // an answer begun: from its ESC on
    std::string typed_;
    bool kitty_ = false;
    bool sixels_ = false;
    bool complete_ = false;
};

struct TerminalAsked {
    Graphics graphics = Graphics::symbols;
    bool keyLost = false;  // a key came and could not be put back
};

// Writes the queries to `out` and reads the answers from `in` (the same
// terminal) for at most `milliseconds`, which a stop asked for cuts short.
// `in` must be in non-canonical mode without echo.
TerminalAsked askTerminal(int out, int in, int milliseconds);

}  // namespace frontend
