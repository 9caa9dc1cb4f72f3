"""What octa asks a terminal before it plays there, and how terminals of
each kind answer: the tests' pseudo-terminals and bench's answer the same."""

# The kitty graphics protocol's query, then the primary device attributes.
QUERIES = b"\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c"

# kitty answers the graphics query and lists no sixel graphics among its
# attributes; foot and mlterm list them (attribute 4); xterm as Debian
# starts it has neither.
ANSWERS = {
    "kitty": b"\x1b_Gi=31;OK\x1b\\\x1b[?62;c",
    "foot": b"\x1b[?62;4;22c",
    "mlterm": b"\x1b[?63;1;2;3;4;7;29c",
    "xterm": b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
}
