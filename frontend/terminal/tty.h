// Writing to the controlling terminal, and text made safe to show there.
#pragma once

#include <string>

namespace frontend {

// Writes `text` to the controlling terminal (/dev/tty), not to standard
// output, so that redirecting the output does not capture it. Without a
// controlling terminal writes nothing.
void writeToControllingTerminal(const std::string& text);

// `text` safe to show on a terminal in one line: control characters (C0,
// DEL and C1) and bytes that are not UTF-8 become escapes (\n, \t, \r,
// \xHH); the rest, UTF-8 included, stays as it is.
std::string printable(const std::string& text);

}  // namespace frontend
