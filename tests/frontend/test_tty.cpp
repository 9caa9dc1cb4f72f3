// Text made safe for a terminal's single line.
#include <gtest/gtest.h>

#include <string>

#include "frontend/terminal/tty.h"

TEST(Printable, EscapesControlsAndBrokenUtf8AndKeepsTheRest) {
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
