// Talking to a terminal: text made safe for its single line, and its
// answers to what it is asked, told from keys typed meanwhile.
#include <gtest/gtest.h>

#include <string>

#include "frontend/terminal/query.h"
#include "frontend/terminal/tty.h"

// Well-formed UTF-8 from U+00A0 up passes unchanged. Newline, tab and carriage return get their
// short escapes; other controls, DEL and C1 become \x with two lowercase hex digits for each byte.
// Malformed sequences are escaped byte by byte too, so a cut-off E2 82 gives \xe2\x82.
TEST(Printable, EscapesControlsAndBrokenUtf8AndKeepsTheRest) {
    struct Case {
        // Holds a std::string so that a text can contain a zero byte, as the case built with an
        // explicit length of 5 does.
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

// The attributes reply, ending in c, completes the exchange; a kitty reply alone does not. Kitty's
// OK outranks sixels, which need a parameter of exactly 4: 14, 24, 41 and 44 do not count.
TEST(TerminalAnswers, GraphicsFromTheAnswersAndKeysTypedAmongThemKeptInOrder) {
    using frontend::Graphics;
    struct Case {
        const char* what;
        std::string bytes;
        // When false, the graphics stay at symbols and even a half-received answer counts as
        // typed.
        bool complete;
        Graphics graphics;
        // With two Escapes before [?62c, the second opens the answer and only the first is left
        // here.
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each case, since the answers and typed bytes accumulate in it.
        frontend::TerminalAnswers answers;
        bool ended = false;
        for (size_t i = 0; i < c.bytes.size(); ++i) {
            // Tested before each byte, so completion reported with bytes still to come fails.
            ASSERT_FALSE(ended) << "read past the answers at byte " << i;
            ended = answers.take((unsigned char)c.bytes[i]);
        }
        // For the empty case the loop never runs, which checks the initial state.
        EXPECT_EQ(ended, c.complete);
        EXPECT_EQ(answers.complete(), c.complete);
        EXPECT_EQ(answers.graphics(), c.graphics);
        EXPECT_EQ(answers.typed(), c.typed);
    }
}
