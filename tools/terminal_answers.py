"""What octa asks a terminal before it plays there, and how terminals of
each kind answer: the tests' pseudo-terminals and bench's answer the same."""
import re

# What octa asks a terminal before it plays there, each question by the
# name of its answer: the secondary and primary device attributes, the kitty
# graphics protocol's query, and the largest sixel image (XTSMGRAPHICS).
QUESTIONS = [("secondary", rb"\x1b\[>c"), ("primary", rb"\x1b\[c"),
             ("kitty", rb"\x1b_G[^\x1b]*a=q[^\x1b]*\x1b\\"), ("sixel size", rb"\x1b\[\?2;1;0S")]

# How terminals of each kind answer them, as each was seen to answer under
# Xvfb (foot and mlterm as they document): kitty answers the graphics query
# and lists no sixel graphics among its attributes; foot, mlterm and xterm
# -ti vt340 list them (attribute 4), and foot and xterm tell the largest
# image; xterm as Debian starts it has neither; tmux and GNU screen name
# themselves in the secondary attributes (84 and 83).
ANSWERS = {
    "kitty": {"secondary": b"\x1b[>1;4000;26c", "primary": b"\x1b[?62;c", "kitty": b"\x1b_Gi=31;OK\x1b\\"},
    "foot": {"secondary": b"\x1b[>1;10908;0c", "primary": b"\x1b[?62;4;22c",
             "sixel size": b"\x1b[?2;0;10000;10000S"},
    "mlterm": {"secondary": b"\x1b[>24;279;0c", "primary": b"\x1b[?63;1;2;3;4;6;7;15;18;22;29c",
               "sixel size": b"\x1b[?1;3;0S"},
    "xterm": {"secondary": b"\x1b[>41;379;0c", "primary": b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"},
    "xterm-vt340": {"secondary": b"\x1b[>19;379;0c", "primary": b"\x1b[?63;1;2;4;6;9;15;16;22;28c",
                    "sixel size": b"\x1b[?2;0;1000;975S"},
    "tmux": {"secondary": b"\x1b[>84;0;0c", "primary": b"\x1b[?1;2c"},
    "screen": {"secondary": b"\x1b[>83;40900;0c", "primary": b"\x1b[?1;2c"},
}


class Answerer:
    """Finds octa's questions in what it writes, in order, and gives what
    the terminal `kind` answers to them (nothing to a question it ignores)."""

    PATTERN = re.compile(b"|".join(b"(" + pattern + b")" for _, pattern in QUESTIONS))

    def __init__(self, kind):
        self.answers = ANSWERS[kind]
        self.seen = b""  # what is written since the last question found, its tail kept
        self.asked = 0   # questions found

    def feed(self, data):
        self.seen += data
        reply, last = b"", 0
        for match in self.PATTERN.finditer(self.seen):
            self.asked += 1
            name = QUESTIONS[match.lastindex - 1][0]
            reply += self.answers.get(name, b"")
            last = match.end()
        self.seen = self.seen[last:][-256:]
        return reply
