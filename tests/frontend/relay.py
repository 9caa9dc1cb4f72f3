"""A link that holds a terminal's answers back: runs a command on a
pseudo-terminal of its own inside the terminal it is started in, passes
what the command writes and the keys typed at once, and the terminal's
answers (ESC [ ? ... or ESC [ > ... ending in a letter, ESC _ ... ESC \\,
ESC P ... ESC \\) `delay` seconds late, or never.

    relay.py DELAY|never COMMAND..."""
import fcntl
import os
import pty
import select
import sys
import termios
import time
import tty


def answers_and_keys(data, state):
    """Splits typed bytes into [(is_answer, bytes)], `state` holding an
    escape sequence begun."""
    out = []
    for byte in data:
        b = bytes([byte])
        seq = state["seq"]
        if not seq:
            if b == b"\x1b":
                state["seq"] = b
            else:
                out.append((False, b))
            continue
        seq += b
        state["seq"] = seq
        if len(seq) == 2:
            if b not in b"[_P":
                out.append((False, seq))
                state["seq"] = b""
            continue
        if seq[1:2] == b"[":
            if len(seq) == 3 and b not in b"?>":
                out.append((False, seq))
                state["seq"] = b""
            elif 0x40 <= byte <= 0x7e:
                out.append((True, seq))
                state["seq"] = b""
        elif seq.endswith(b"\x1b\\"):
            out.append((True, seq))
            state["seq"] = b""
    return out


def main():
    delay = None if sys.argv[1] == "never" else float(sys.argv[1])
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(sys.argv[2], sys.argv[2:])
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    fcntl.ioctl(master, termios.TIOCSWINSZ, size)
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    held, state = [], {"seq": b""}
    try:
        while True:
            timeout = max(0, held[0][0] - time.time()) if held else None
            ready = select.select([0, master], [], [], timeout)[0]
            while held and held[0][0] <= time.time():
                os.write(master, held.pop(0)[1])
            if master in ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    break
                if not data:
                    break
                os.write(1, data)
            if 0 in ready:
                for is_answer, part in answers_and_keys(os.read(0, 4096), state):
                    if not is_answer:
                        os.write(master, part)
                    elif delay is not None:
                        held.append((time.time() + delay, part))
    finally:
        termios.tcsetattr(0, termios.TCSANOW, saved)
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
