// Talking to a terminal: text made safe for its single line, and its
// answers to what it is asked, told from keys typed meanwhile.
#include <gtest/gtest.h>

#include <string>

#include "frontend/terminal/query.h"
#include "frontend/terminal/tty.h"

// A well-formed UTF-8 character passes through whole, while a control or a byte of a malformed
// sequence becomes \n, \r, \t or \x and two hex digits. C1 controls count as controls even when
// properly encoded, so U+009B comes out as \xc2\x9b but U+00A0 stays as it is.
TEST(Printable, EscapesControlsAndBrokenUtf8AndKeepsTheRest) {
    // Both strings are C++ literals, so a doubled backslash in `shown` is one real backslash in
    // the result. The NUL case gives its length, 5, because a plain literal would end at the NUL.
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"plain/path-1.png", "plain/path-1.png"},
        {"a\nb.png", "a\\nb.png"},
        {"tab\there\r", "tab\\there\\r"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82"},  // é € 🙂
        {"c1 \xc2\x9b" "31m", "c1 \\xc2\\x9b31m"},  // U+009B, a terminal's CSI
        {"nbsp \xc2\xa0", "nbsp \xc2\xa0"},         // U+00A0, the first after C1
        {"lone \x9b", "lone \\x9b"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"too high \xf4\x90\x80\x80 \xf5\x80\x80\x80", "too high \\xf4\\x90\\x80\\x80 \\xf5\\x80\\x80\\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(frontend::printable(c.text), c.shown) << c.shown;
}

// Each case asks once and then feeds the terminal's bytes singly. A kitty OK outranks sixels, and
// sixels need an attribute equal to 4, so 14, 24, 41 and 44 don't count.
TEST(TerminalAnswers, GraphicsFromTheAnswersAndKeysTypedAmongThemKeptInOrder) {
    using frontend::Graphics;
    struct Case {
        const char* what;
        std::string bytes;
        // False when the input runs out before a whole primary attributes answer, the one that
        // starts with ESC [ ? and ends in c.
        bool complete;
        Graphics graphics;
        // Whatever was no answer, in the order it came. An answer cut short counts too: its bytes
        // come back here rather than being lost.
        std::string typed;
    } cases[] = {
        {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", true, Graphics::kitty, ""},
        {"a sixel terminal", "\x1b[?62;4;22c", true, Graphics::sixels, ""},
        {"sixels and kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?65;4;6;18;22c", true, Graphics::kitty, ""},
        {"neither", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", true, Graphics::symbols, ""},
        {"attributes holding a 4 but not 4", "\x1b[?14;24;41;44c", true, Graphics::symbols, ""},
        {"no attributes", "\x1b[?c", true, Graphics::symbols, ""},
        {"the kitty query refused", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;4c", true, Graphics::sixels, ""},
        {"a key first", "x\x1b[?62;4c", true, Graphics::sixels, "x"},
        {"a key between the answers", "\x1b_Gi=31;OK\x1b\\q\x1b[?62;c", true, Graphics::kitty, "q"},
        {"an arrow key first", "\x1b[A\x1b[?62;4c", true, Graphics::sixels, "\x1b[A"},
        {"Escape first", "\x1b\x1b[?62c", true, Graphics::symbols, "\x1b"},
        {"F1 first", "\x1bOP\x1b[?1;2c", true, Graphics::symbols, "\x1bOP"},
        {"nothing", "", false, Graphics::symbols, ""},
        {"keys only", "ab", false, Graphics::symbols, "ab"},
        {"an answer cut short", "\x1b[?62;4", false, Graphics::symbols, "\x1b[?62;4"},
        {"xterm -ti vt340's secondary attributes first", "\x1b[>19;379;0c\x1b[?63;1;2;4;6;9;15;16;22;28c", true,
         Graphics::sixels, ""},
        {"a key after the secondary attributes", "\x1b[>41;379;0cq\x1b[?64;1;2c", true, Graphics::symbols, "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frontend::TerminalAnswers answers;
        answers.asked();
        bool ended = false;
        for (size_t i = 0; i < c.bytes.size(); ++i) {
            // The previous byte must not have ended the answers already, since bytes read after
            // the end could be keys meant for the program.
            ASSERT_FALSE(ended) << "read past the answers at byte " << i;
            ended = answers.take((unsigned char)c.bytes[i]);
        }
        EXPECT_EQ(ended, c.complete);
        EXPECT_EQ(answers.complete(), c.complete);
        EXPECT_EQ(answers.graphics(), c.graphics);
        EXPECT_EQ(answers.typed(), c.typed);
    }
}

// The multiplexer is told by the first number of the secondary attributes: 84 gives tmux, 83 gives
// screen, and kitty's 1 gives none.
TEST(TerminalAnswers, MultiplexersAndTheLargestSixelImageAreTold) {
    using frontend::Multiplexer;
    struct Case {
        const char* what;
        std::string bytes;
        Multiplexer multiplexer;
        // Stay 0 unless the size was read successfully: "2;0;1000;975" gives 1000 by 975, while
        // the two failed replies leave 0 by 0.
        int sixelWidth, sixelHeight;
    } cases[] = {
        {"tmux", "\x1b[>84;0;0c\x1b[?1;2c", Multiplexer::tmux, 0, 0},
        {"GNU screen", "\x1b[>83;40900;0c\x1b[?1;2c", Multiplexer::screen, 0, 0},
        {"kitty", "\x1b[>1;4000;26c\x1b[?62;c", Multiplexer::none, 0, 0},
        {"xterm's largest image", "\x1b[?2;0;1000;975S\x1b[?63;4c", Multiplexer::none, 1000, 975},
        {"a failed read of it (mlterm)", "\x1b[?1;3;0S\x1b[?63;4c", Multiplexer::none, 0, 0},
        {"an error status", "\x1b[?2;3S\x1b[?63;4c", Multiplexer::none, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frontend::TerminalAnswers answers;
        answers.asked();
        for (char b : c.bytes) answers.take((unsigned char)b);
        EXPECT_TRUE(answers.complete());
        EXPECT_EQ(answers.abilities().multiplexer, c.multiplexer);
        EXPECT_EQ(answers.abilities().sixelWidth, c.sixelWidth);
        EXPECT_EQ(answers.abilities().sixelHeight, c.sixelHeight);
        // Size reports and secondary attributes must be swallowed even when they report failure,
        // or they would pass for typed keys.
        EXPECT_EQ(answers.typed(), "");
    }
}

TEST(TerminalAnswers, EachRoundEndsWithItsPrimaryAttributesAndNothingPastTheLastIsTaken) {
    // Two questions are outstanding before any byte arrives, so the primary attributes in `first`
    // close round one only and take() still returns false there.
    frontend::TerminalAnswers answers;
    answers.asked();
    answers.asked();
    const std::string first = "\x1b[>1;4000;26c\x1b[?62;c", second = "\x1b_Gi=31;OK\x1b\\\x1b[?62;c";
    for (char b : first) EXPECT_FALSE(answers.take((unsigned char)b));
    EXPECT_EQ(answers.rounds(), 1);
    EXPECT_FALSE(answers.complete());
    // Only the final c of `second` may return true; the kitty OK before it must not end the round.
    for (size_t i = 0; i < second.size(); ++i) EXPECT_EQ(answers.take((unsigned char)second[i]), i + 1 == second.size());
    EXPECT_EQ(answers.rounds(), 2);
    EXPECT_EQ(answers.graphics(), frontend::Graphics::kitty);
}

TEST(TerminalQuestions, KittysQueryNeverGoesToAMultiplexerNorTheSixelSizeToATerminalWithoutSixels) {
    using frontend::Multiplexer;
    frontend::TerminalAbilities told;
    const std::string kitty = "\x1b_G", sixelSize = "\x1b[?2;1;0S";
    // The first round can't carry kitty's query, because its answers are what reveal a
    // multiplexer.
    EXPECT_EQ(frontend::firstQuestions().find(kitty), std::string::npos);
    EXPECT_NE(frontend::secondQuestions(told).find(kitty), std::string::npos);
    EXPECT_EQ(frontend::secondQuestions(told).find(sixelSize), std::string::npos);
    told.sixels = true;
    EXPECT_NE(frontend::secondQuestions(told).find(sixelSize), std::string::npos);
    for (Multiplexer m : {Multiplexer::tmux, Multiplexer::screen}) {
        told.multiplexer = m;
        EXPECT_EQ(frontend::secondQuestions(told).find(kitty), std::string::npos);
    }
    // The multiplexer is still screen from the loop's last turn, so with sixels off as well
    // nothing is left to ask and the second round is empty.
    told.sixels = false;
    EXPECT_EQ(frontend::secondQuestions(told), "");
}
