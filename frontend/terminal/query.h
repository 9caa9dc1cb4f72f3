// What the terminal shows, asked of the terminal itself.
//
// The questions go in two rounds, each ended by the primary device
// attributes (ESC [ c), which every terminal answers, and answers last, as
// it answers in order: so that answer says a round is complete.
//  1. The secondary device attributes (ESC [ > c), which name tmux (84) and
//     GNU screen (83); the primary ones list 4 where the terminal has sixel
//     graphics.
//  2. Outside a multiplexer, the kitty graphics protocol's own query (a=q,
//     which a terminal that has the protocol answers "OK"): tmux and screen
//     would take that string for a title or a status line. Where there are
//     sixels, the largest sixel image the terminal takes (XTSMGRAPHICS),
//     which kitty would log as an error.
// The environment (TERM, KONSOLE_VERSION and the like) is not looked at:
// inside tmux or screen it names the terminal outside, and the multiplexer
// answers for itself.
//
// The answers come in on the terminal's input, where keys come too, and a
// key must stay there unread (the key that ends the demo is left for the
// shell), however late the answers come. No question is asked while a key
// already waits; the answers are read a byte at a time, never past the last
// of them; and what was read that is no answer, a key typed meanwhile, is
// put back into the input queue once no answer is outstanding, where it
// ends the demo as any key does.
#pragma once

#include <stdint.h>

#include <string>

namespace frontend {

enum class Graphics : uint8_t { symbols, sixels, kitty };
enum class Multiplexer : uint8_t { none, tmux, screen };

// What the answers told.
struct TerminalAbilities {
    Multiplexer multiplexer = Multiplexer::none;
    bool sixels = false;  // attribute 4 of the primary device attributes
    bool kitty = false;   // the graphics protocol's query answered OK
    // The largest sixel image, in pixels, or 0 when the terminal did not say.
    int sixelWidth = 0, sixelHeight = 0;

    Graphics graphics() const { return kitty ? Graphics::kitty : sixels ? Graphics::sixels : Graphics::symbols; }
    // Colours as 24-bit numbers; GNU screen (4.09) reads them as attributes
    // and gets 256 colours instead.
    bool directColour() const { return multiplexer != Multiplexer::screen; }
    // Whether the picture is drawn for these as for `other`: the same
    // graphics, with the colours or the largest image they are drawn for.
    // What else they tell (the multiplexer, the largest sixel image under
    // kitty graphics) does not change the drawing.
    bool drawnAlike(const TerminalAbilities& other) const;
};

// Reads the terminal's answers, byte by byte.
class TerminalAnswers {
public:
    // One more round of questions was written: its answers are outstanding.
    void asked() { ++outstanding_; }
    // Takes the next byte read; returns true once no answer is outstanding,
    // when nothing more is to be read.
    bool take(unsigned char byte);
    bool complete() const { return outstanding_ == 0; }
    int rounds() const { return rounds_; }  // rounds answered
    const TerminalAbilities& abilities() const { return abilities_; }
    Graphics graphics() const { return abilities_.graphics(); }
    // The bytes read that were no part of an answer, in order, and those of
    // an answer begun but not ended.
    std::string typed() const { return typed_ + pending_; }
    bool keyTyped() const { return !typed_.empty(); }
    bool answerBegun() const { return !pending_.empty(); }

private:
    bool refuse();
    bool ended();  // an answer ended; returns take()'s result

    std::string pending_;  // an answer begun: from its ESC on
    std::string typed_;
    TerminalAbilities abilities_;
    int outstanding_ = 0, rounds_ = 0;
};

// The questions of round 1, and those of round 2 after the answers to
// round 1 (empty when there is nothing more to ask).
std::string firstQuestions();
std::string secondQuestions(const TerminalAbilities& told);

}  // namespace frontend
