#include "frontend/terminal/query.h"

#include <stdlib.h>

namespace frontend {

namespace {

// The kitty query names image 31 and sends one pixel, never shown (a=q).
constexpr char kittyQuestion[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr char kittyAnswer[] = "Gi=31;OK";
// XTSMGRAPHICS: item 2 (the sixel image's size), action 1 (read).
constexpr char sixelSizeQuestion[] = "\x1b[?2;1;0S";
constexpr char secondaryAttributes[] = "\x1b[>c";
constexpr char primaryAttributes[] = "\x1b[c";
// Longer than any answer: what is still unended then was a key's.
constexpr size_t longestAnswer = 256;

// The numbers of a parameter string "1;22;333", at most `most`; returns
// how many there were.
int numbers(const std::string& text, size_t start, size_t end, int* out, int most) {
    int count = 0;
    while (start <= end && count < most) {
        size_t stop = text.find(';', start);
        if (stop == std::string::npos || stop > end) stop = end;
        out[count++] = atoi(text.c_str() + start);
        start = stop + 1;
    }
    return count;
}

}  // namespace

std::string firstQuestions() { return std::string(secondaryAttributes) + primaryAttributes; }

std::string secondQuestions(const TerminalAbilities& told) {
    std::string questions;
    if (told.multiplexer == Multiplexer::none) questions += kittyQuestion;
    if (told.sixels) questions += sixelSizeQuestion;
    if (!questions.empty()) questions += primaryAttributes;
    return questions;
}

bool TerminalAbilities::drawnAlike(const TerminalAbilities& other) const {
    if (graphics() != other.graphics()) return false;
    switch (graphics()) {
        case Graphics::symbols: return directColour() == other.directColour();
        case Graphics::sixels: return sixelWidth == other.sixelWidth && sixelHeight == other.sixelHeight;
        case Graphics::kitty: break;
    }
    return true;
}

// What was taken for the start of an answer was a key's (an escape
// sequence of one, or Escape itself); an ESC it ends with may begin one.
bool TerminalAnswers::refuse() {
    const bool escape = pending_.size() > 1 && pending_.back() == '\x1b';
    if (escape) pending_.pop_back();
    typed_ += pending_;
    pending_.clear();
    if (escape) pending_.push_back('\x1b');
    return false;
}

bool TerminalAnswers::ended() {
    pending_.clear();
    return outstanding_ == 0;
}

bool TerminalAnswers::take(unsigned char byte) {
    if (outstanding_ == 0) {
        typed_.push_back(char(byte));
        return true;
    }
    if (pending_.empty()) {
        if (byte == 0x1b) pending_.push_back(char(byte));
        else typed_.push_back(char(byte));
        return false;
    }
    pending_.push_back(char(byte));
    const size_t size = pending_.size();
    if (size == 2) return byte == '_' || byte == '[' ? false : refuse();
    if (size > longestAnswer) return refuse();
    if (pending_[1] == '_') {
        // ESC _ ... ESC \: an answer of the graphics protocol when it goes on
        // with G.
        if (size == 3) return byte == 'G' ? false : refuse();
        if (byte == '\\' && pending_[size - 2] == '\x1b') {
            if (pending_.compare(2, size - 4, kittyAnswer) == 0) abilities_.kitty = true;
            return ended();
        }
        return false;
    }
    // ESC [ ? numbers c, ESC [ > numbers c, ESC [ ? numbers S
    if (size == 3) return byte == '?' || byte == '>' ? false : refuse();
    if ((byte >= '0' && byte <= '9') || byte == ';') return false;
    const bool secondary = pending_[2] == '>';
    int n[4];
    if (byte == 'S' && !secondary) {
        // Item 2, status 0 (done): the width and height.
        if (numbers(pending_, 3, size - 1, n, 4) == 4 && n[0] == 2 && n[1] == 0 && n[2] > 0 && n[3] > 0)
            abilities_.sixelWidth = n[2], abilities_.sixelHeight = n[3];
        return ended();
    }
    if (byte != 'c') return refuse();
    if (secondary) {
        // The first number is the kind of terminal: 'T' tmux, 'S' screen.
        if (numbers(pending_, 3, size - 1, n, 1) == 1) {
            if (n[0] == 84) abilities_.multiplexer = Multiplexer::tmux;
            if (n[0] == 83) abilities_.multiplexer = Multiplexer::screen;
        }
        return ended();
    }
    // Attribute 4: sixel graphics.
    size_t start = 3;
    while (start < size - 1) {
        size_t end = pending_.find_first_of(";c", start);
        if (pending_.compare(start, end - start, "4") == 0) abilities_.sixels = true;
        start = end + 1;
    }
    --outstanding_;
    ++rounds_;
    return ended();
}

}  // namespace frontend
