"""octa in a terminal: tmux gives it a real terminal to draw in, types keys
and Ctrl-C into it, and tells whether the screen and cursor came back."""
import base64
import fcntl
import itertools
import os
import re
import select
import shlex
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import zlib

import harness

BANNER = "3D transformations - by Vortelbrin"


def painted(screen):
    """The screen with every cell that shows something, a symbol or just a
    background colour, as '#', and the rest as blanks."""
    out = []
    for line in screen.splitlines():
        cells, background, i = [], False, 0
        while i < len(line):
            match = re.match(r"\x1b\[([0-9;]*)m", line[i:])
            if match:
                codes = match.group(1).split(";") if match.group(1) else ["0"]
                n = 0
                while n < len(codes):
                    if codes[n] in ("0", "49"):
                        background = False
                    elif codes[n] == "48":
                        background = True
                        n += 4 if codes[n + 1] == "2" else 2
                    elif codes[n] == "38":
                        n += 4 if codes[n + 1] == "2" else 2
                    elif codes[n].startswith("4") and len(codes[n]) == 2:
                        background = True
                    n += 1
                i += match.end()
                continue
            cells.append("#" if background or line[i] != " " else " ")
            i += 1
        out.append("".join(cells))
    return out


def xterm_colour(n):
    """Colour n of the 256-colour palette as xterm and most terminals have it."""
    if n < 16:
        base = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
                (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
                (255, 0, 255), (0, 255, 255), (255, 255, 255)]
        return base[n]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return steps[n // 36], steps[n // 6 % 6], steps[n % 6]
    return (8 + 10 * (n - 232),) * 3


def sgr(codes, fg, bg):
    """The foreground and background colours (r, g, b) or None after the
    select-graphic-rendition parameters `codes`."""
    codes = [int(c) if c else 0 for c in codes.split(";")] if codes else [0]
    n = 0
    while n < len(codes):
        c = codes[n]
        if c == 0:
            fg = bg = None
        elif c in (38, 48):
            if codes[n + 1] == 2:
                colour, n = tuple(codes[n + 2:n + 5]), n + 4
            else:
                colour, n = xterm_colour(codes[n + 2]), n + 2
            fg, bg = (colour, bg) if c == 38 else (fg, colour)
        elif c == 39:
            fg = None
        elif c == 49:
            bg = None
        n += 1
    return fg, bg


def cells_of_capture(screen):
    """{(column, row): (symbol, fg, bg)} of a screen as tmux's capture-pane -e
    gives it, for every cell written in a line."""
    cells = {}
    fg = bg = None
    for row, line in enumerate(screen.splitlines()):
        column = 0
        for match in re.finditer(r"\x1b\[([0-9;]*)m|(.)", line):
            if match.group(2) is None:
                fg, bg = sgr(match.group(1), fg, bg)
            else:
                cells[(column, row)] = (match.group(2), fg, bg)
                column += 1
    return cells


def cells_of_stream(stream):
    """{(column, row): (symbol, fg, bg)} of the screen octa's output makes,
    replayed: cursor moves, colours, clearing and symbols."""
    cells, column, row, fg, bg = {}, 0, 0, None, None
    for match in re.finditer(r"\x1b\[(\d+);(\d+)H|\x1b\[(\d*)C|\x1b\[([0-9;]*)m|\x1b\[2J|\x1b[_P][^\x1b]*\x1b\\"
                             r"|\x1b\[[0-9;?>]*[A-Za-z]|([^\x1b])", stream):
        if match.group(1):
            row, column = int(match.group(1)) - 1, int(match.group(2)) - 1
        elif match.group(3) is not None:
            column += int(match.group(3) or 1)
        elif match.group(4) is not None:
            fg, bg = sgr(match.group(4), fg, bg)
        elif match.group(0) == "\x1b[2J":
            cells = {}
        elif match.group(5):
            cells[(column, row)] = (match.group(5), fg, bg)
            column += 1
    return cells


MODEL = {}


def model_pictures():
    """The model's pictures as RGB, each once: every one the demo shows (it
    runs into a cycle early), and the picture of what all of them share,
    None where they differ."""
    if not MODEL:
        frames = {harness.rgb(frame) for frame in harness.model_frames(1000)}
        first = next(iter(frames))
        same = bytearray(64000)
        for i in range(64000):
            same[i] = all(f[3 * i:3 * i + 3] == first[3 * i:3 * i + 3] for f in frames)
        MODEL["frames"] = list(frames)
        MODEL["static"] = [first[3 * i:3 * i + 3] if same[i] else None for i in range(64000)]
    return MODEL["frames"], MODEL["static"]


def misdrawn_cells(cells, picture, tolerance=40):
    """The cells of `picture` (left, top, width, height) over parts of the
    frame that every frame shares whose colours are not the region's: each
    colour a cell shows must lie within `tolerance` of the range of its
    region's colours, and the region's mean between the colours shown."""
    _, static = model_pictures()
    left, top, width, height = picture
    bad, judged = [], 0
    for row in range(height):
        for column in range(width):
            xs = range(column * 320 // width, (column + 1) * 320 // width)
            ys = range(row * 200 // height, (row + 1) * 200 // height)
            region = [static[y * 320 + x] for y in ys for x in xs]
            if not region or any(p is None for p in region):
                continue
            judged += 1
            symbol, fg, bg = cells.get((left + column, top + row), (" ", None, None))
            shown = ([fg] if symbol != " " else []) + ([bg] if symbol != "\u2588" else [])
            if None in shown:
                bad.append(((column, row), "no colour"))
                continue
            low = [min(p[k] for p in region) for k in range(3)]
            high = [max(p[k] for p in region) for k in range(3)]
            mean = [sum(p[k] for p in region) / len(region) for k in range(3)]
            if any(c[k] < low[k] - tolerance or c[k] > high[k] + tolerance for c in shown for k in range(3)):
                bad.append(((column, row), "shows %s, the region has %s..%s" % (shown, low, high)))
                continue
            # The mean against the segment between the two colours shown.
            a, b = shown[0], shown[-1]
            d = [b[k] - a[k] for k in range(3)]
            length = sum(v * v for v in d)
            t = 0 if not length else max(0, min(1, sum((mean[k] - a[k]) * d[k] for k in range(3)) / length))
            if max(abs(mean[k] - (a[k] + t * d[k])) for k in range(3)) > tolerance:
                bad.append(((column, row), "shows %s, the region's mean is %s" % (shown, mean)))
    assert judged > width * height // 4, "too few cells judged"
    return bad


def sixel_screens(stream, cell):
    """Replays the sixel images of a terminal's output onto a screen of
    pixels, cell = (width, height) in pixels; returns the screen as it was
    before each clearing of the screen and at the end, each a dict from
    (x, y) to the colour (percent red, green, blue) drawn there."""
    screens, screen, cursor = [], {}, (0, 0)
    for match in re.finditer(r"\x1b\[(\d+);(\d+)H|\x1b\[2J|\x1bP[0-9;]*q([^\x1b]*)\x1b\\", stream):
        if match.group(1):
            cursor = (int(match.group(2)) - 1, int(match.group(1)) - 1)
        elif match.group(0) == "\x1b[2J":
            screens.append(screen)
            screen = {}
        else:
            data = re.sub(r'^"[0-9;]*', "", match.group(3))
            colours, colour, x, band = {}, None, 0, 0
            left, top = cursor[0] * cell[0], cursor[1] * cell[1]
            for token in re.finditer(r"#(\d+)((?:;\d+){4})?|!(\d+)([?-~])|([?-~])|(\$)|(-)", data):
                register, definition, count, repeated, single, back, down = token.groups()
                if register is not None:
                    if definition:
                        colours[int(register)] = tuple(int(v) for v in definition.split(";")[2:])
                    colour = colours[int(register)]
                elif back:
                    x = 0
                elif down:
                    x, band = 0, band + 6
                else:
                    bits = ord(repeated or single) - 63
                    for _ in range(int(count or 1)):
                        for r in range(6):
                            if bits >> r & 1:
                                screen[(left + x, top + band + r)] = colour
                        x += 1
    screens.append(screen)
    return screens


def kitty_screens(stream, cell):
    """Replays the kitty images of a terminal's output, each sent as
    zlib-compressed RGB at cell = (width, height) pixels a cell; returns
    what the images showed before each clearing of the screen and at the
    end, each a dict from (x, y) to the colour drawn there."""
    screens, shown, cursor, pending, order = [], {}, (0, 0), None, itertools.count()

    def composed():
        screen = {}
        for z, _, (left, top, width, pixels) in sorted(shown.values()):
            for n in range(0, len(pixels), 3):
                screen[(left + n // 3 % width, top + n // 3 // width)] = pixels[n:n + 3]
        return screen

    for match in re.finditer(r"\x1b\[(\d+);(\d+)H|\x1b\[2J|\x1b_G([^;\x1b]*);?([^\x1b]*)\x1b\\", stream):
        if match.group(1):
            cursor = (int(match.group(2)) - 1, int(match.group(1)) - 1)
        elif match.group(0) == "\x1b[2J":
            screens.append(composed())
            shown = {}
        else:
            keys = dict(pair.split("=") for pair in match.group(3).split(","))
            if keys.get("a") == "q":  # a query shows nothing
                continue
            if keys.get("a") == "d":
                if keys["d"] == "A":
                    shown = {}
                else:
                    shown.pop(int(keys["i"]), None)
                continue
            if pending is None:
                pending = dict(keys, data="", at=cursor)
            pending["data"] += match.group(4)
            if keys.get("m") == "0":
                pixels = zlib.decompress(base64.b64decode(pending["data"]))
                left, top = pending["at"][0] * cell[0], pending["at"][1] * cell[1]
                shown[int(pending["i"])] = (int(pending["z"]), next(order), (left, top, int(pending["s"]), pixels))
                pending = None
    screens.append(composed())
    return screens


def syscalls(pid):
    """{thread id: the number of the system call it is in, or None}."""
    calls = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/syscall" % (pid, tid)) as f:
                first = f.read().split()[0]
        except (OSError, IndexError):
            continue
        calls[int(tid)] = int(first) if first.lstrip("-").isdigit() else None
    return calls


# x86-64's numbers of the calls a thread waits in.
WRITE, POLL, FUTEX = 1, 7, 202


def drawing_stuck(pid):
    """octa's drawing thread waits for the terminal to take its output, and
    has for a while: in write (or poll, on a descriptor left non-blocking)
    at each of ten looks."""
    for _ in range(10):
        calls = syscalls(pid)
        if not any(call in (WRITE, POLL) for tid, call in calls.items() if tid != pid):
            return False
        time.sleep(0.02)
    return True


class Tmux:
    def __init__(self, columns=100, rows=30):
        self.dir = tempfile.mkdtemp()
        self.socket = os.path.join(self.dir, "socket")
        self.tmux("new-session", "-d", "-x", str(columns), "-y", str(rows), "bash --norc --noprofile")
        self.tmux("set-option", "-g", "status", "off")
        self.wait_for(lambda: "$" in self.screen() or "#" in self.screen(), "no shell prompt")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null"] + list(args),
                              capture_output=True, env=harness.environment(TERM="xterm-256color"),
                              timeout=20).stdout.decode()

    def screen(self, escapes=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if escapes else []))

    def flags(self):
        """(alternate screen on, cursor shown)"""
        alternate, cursor = self.tmux("display-message", "-p", "#{alternate_on} #{cursor_flag}").split()
        return alternate == "1", cursor == "1"

    def type(self, *keys):
        self.tmux("send-keys", *keys)

    def file(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        with open(self.file(name)) as f:
            return f.read()

    def wait_for(self, condition, what, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if condition():
                return
            time.sleep(0.05)
        raise AssertionError(what + "; the screen:\n" + self.screen())

    def octa_command(self, args="--terminal", environment="", redirect=""):
        """The command that runs octa, noting its process id."""
        inner = shlex.quote("echo $$ > %s; exec %s %s" % (self.file("pid"), shlex.quote(harness.OCTA), args))
        return "%s sh -c %s %s" % (environment, inner, redirect)

    def afterwards(self):
        """What the shell does after octa: writes its status, the terminal's
        settings and the first key it can read."""
        status, stty, key = (self.file(n) for n in ("status", "stty", "key"))
        return ("echo $? > %s.tmp; stty -a > %s; read -r -t 2 -n 1 k; echo \"[$k]\" > %s; mv %s.tmp %s"
                % (status, stty, key, status, status))

    def run_octa(self, args="--terminal", environment="", redirect="", then=True):
        """Starts octa in the pane's foreground, on one command line with
        what the shell does afterwards unless `then` is false."""
        for name in ("status", "pid"):
            if os.path.exists(self.file(name)):
                os.unlink(self.file(name))
        self.tmux("send-keys", "-l", "stty -a > %s.before; %s%s\n" % (
            self.file("stty"), self.octa_command(args, environment, redirect),
            "; " + self.afterwards() if then else ""))
        return self.started()

    def started(self):
        pid = self.file("pid")
        self.wait_for(lambda: os.path.exists(pid) and self.read(pid).strip(), "octa did not start")
        return int(self.read(pid))

    def wait_until_gone(self, pid):
        def gone():
            try:
                with open("/proc/%d/stat" % pid) as f:
                    return f.read().rsplit(")", 1)[1].split()[0] == "Z"
            except OSError:
                return True
        self.wait_for(gone, "octa did not end")

    def result(self):
        self.wait_for(lambda: os.path.exists(self.file("status")), "octa did not end")
        return int(self.read("status")), self.read("key").strip()

    def settings_restored(self):
        return self.read("stty") == self.read("stty.before")

    def close(self):
        self.tmux("kill-server")
        for name in os.listdir(self.dir):
            os.unlink(os.path.join(self.dir, name))
        os.rmdir(self.dir)


class Terminal(unittest.TestCase):
    def setUp(self):
        self.t = Tmux()
        self.addCleanup(self.t.close)

    def playing(self):
        self.t.wait_for(lambda: self.t.flags() == (True, False), "the alternate screen is not on")
        def drawn():
            screen = self.t.screen(escapes=True)
            return "\x1b[38;2;" in screen and any(symbol in screen for symbol in "▀▄█▅▆▃")
        self.t.wait_for(drawn, "no truecolour symbols drawn")

    def picture(self):
        """(left, top, width, height) of the painted cells, or None."""
        lines = painted(self.t.screen(escapes=True))
        rows = [n for n, line in enumerate(lines) if line.strip()]
        if not rows:
            return None
        drawn = [lines[n].rstrip() for n in rows]
        return (min(len(line) - len(line.lstrip()) for line in drawn), rows[0],
                max(len(line.strip()) for line in drawn), len(rows))

    def resize(self, size, picture):
        self.t.tmux("resize-window", "-x", str(size[0]), "-y", str(size[1]))
        self.t.wait_for(lambda: self.picture() == picture, "picture not at %s" % (picture,))

    def stop_and_go_on(self):
        self.t.type("C-z")
        self.t.wait_for(lambda: "Stopped" in self.t.screen(), "Ctrl-Z did not stop octa")
        self.t.type("-l", "fg\n")
        self.playing()

    def assertRestored(self, banner):
        self.assertTrue(self.t.settings_restored(), "terminal settings not restored")
        self.assertEqual(self.t.flags(), (False, True), "main screen or cursor not back")
        self.assertEqual(BANNER in self.t.screen(), banner)

    def test_a_key_ends_it_and_stays_readable(self):
        self.t.run_octa()
        self.playing()
        time.sleep(0.3)
        self.t.type("x")
        status, key = self.t.result()
        self.assertEqual((status, key), (35, "[x]"))
        self.assertRestored(banner=True)

    def test_it_plays_in_the_terminal_when_there_is_no_display(self):
        # Without a word when none is named; when the one named can't be
        # opened, after a line that says so.
        for display, said in [(None, ""), (":4095", "octa: cannot open display :4095; playing in this terminal\n")]:
            with self.subTest(display=display):
                setting = "DISPLAY=%s" % display if display else "-u DISPLAY"
                self.t.run_octa(args="", environment="env -u WAYLAND_DISPLAY %s" % setting,
                                redirect="2> %s" % self.t.file("stderr"))
                self.playing()
                self.t.type("q")
                self.assertEqual(self.t.result(), (35, "[q]"))
                self.assertRestored(banner=True)
                self.assertEqual(self.t.read("stderr"), said)

    def test_the_picture_fits_the_terminal_at_4_to_3_and_follows_its_size(self):
        self.t.run_octa()
        self.playing()
        # Cells twice as high as wide: (columns, rows) -> (left, top, width, height).
        for size, (left, top, width, height) in [((100, 30), (10, 0, 80, 30)), ((60, 40), (0, 8, 60, 23)),
                                                 ((100, 30), (10, 0, 80, 30))]:
            with self.subTest(size=size):
                self.resize(size, (left, top, width, height))
        self.t.type("q")
        self.t.result()

    def shows_the_model(self, picture):
        """Until the picture fills `picture` (left, top, width, height), every
        cell of it painted and none outside, in the model's colours."""
        left, top, width, height = picture
        problems = []

        def right():
            screen = self.t.screen(escapes=True)
            lines = painted(screen)
            filled = all(lines[row][left:left + width] == "#" * width and not lines[row][:left].strip()
                         and not lines[row][left + width:].strip() if top <= row < top + height
                         else not lines[row].strip() for row in range(len(lines)))
            problems[:] = misdrawn_cells(cells_of_capture(screen), picture) if filled else ["not filled"]
            return not problems
        self.t.wait_for(right, "the picture is not %s in the model's colours: %s" % (picture, problems[:5]))

    def test_the_picture_is_drawn_whole_again_after_a_resize_or_a_stop_in_the_models_colours(self):
        # The terminal keeps nothing of the picture over Ctrl-Z and fg, and
        # cuts it at a smaller size: drawn whole again, the parts that never
        # change too. (Typed straight into the shell so that Ctrl-Z stops
        # octa itself.)
        whole = (10, 0, 80, 30)
        self.t.type("-l", "%s --terminal\n" % shlex.quote(harness.OCTA))
        self.playing()
        self.shows_the_model(whole)
        for how in ("ctrl-z and fg", "a resize and back"):
            with self.subTest(how=how):
                if how == "ctrl-z and fg":
                    self.stop_and_go_on()
                else:
                    self.resize((60, 40), (0, 8, 60, 23))
                    self.shows_the_model((0, 8, 60, 23))
                    self.resize((100, 30), whole)
                self.shows_the_model(whole)
        self.t.type("q")
        self.t.wait_for(lambda: BANNER in self.t.screen(), "octa did not end")

    def test_the_smallest_pictures_stay_in_their_place(self):
        # A cell in the picture's last column leaves the cursor where the
        # next one, in a picture of one or two rows, may be on the same row:
        # drawn in the wrong place, it would paint outside the picture.
        for size in [(3, 2), (2, 1), (200, 1)]:
            with self.subTest(size=size):
                self.t.tmux("resize-window", "-x", str(size[0]), "-y", str(size[1]))
                self.t.run_octa()
                # Until octa has the screen, the shell's command line is
                # on it, which is no picture.
                self.t.wait_for(lambda: self.t.flags() == (True, False) and self.picture() is not None,
                                "nothing drawn")
                place = self.picture()
                self.assertLessEqual(place[0] + place[2], size[0])
                for _ in range(20):
                    self.assertEqual(self.picture(), place)
                self.t.tmux("resize-window", "-x", "50", "-y", "20")
                self.t.wait_for(lambda: (self.picture() or (0, 0, 0))[2] > 3, "not redrawn at 50x20")
                self.t.tmux("resize-window", "-x", str(size[0]), "-y", str(size[1]))
                self.t.wait_for(lambda: self.picture() == place, "not back at %s" % (place,))
                for _ in range(20):
                    self.assertEqual(self.picture(), place)
                self.t.type("q")
                self.assertEqual(self.t.result()[0], 35)

    def test_a_resize_undone_before_the_next_frame_still_redraws(self):
        # The terminal cuts what it shows at the smaller size; the size
        # octa finds at its next frame is the one it had.
        self.t.run_octa()
        self.playing()
        self.shows_the_model((10, 0, 80, 30))
        for attempt in range(6):
            with self.subTest(attempt=attempt):
                self.t.tmux("resize-window", "-x", "10", "-y", "5", ";", "resize-window", "-x", "100", "-y", "30")
                self.shows_the_model((10, 0, 80, 30))
        self.t.type("q")
        self.assertEqual(self.t.result()[0], 35)

    def test_ctrl_s_is_a_key_like_any_other(self):
        # Not flow control: that would stop the output and leave the
        # demo unable to end on the next key.
        self.t.run_octa()
        self.playing()
        self.t.type("C-s")
        self.assertEqual(self.t.result()[0], 35)
        self.assertRestored(banner=True)

    def test_ctrl_c_ctrl_backslash_and_signals_restore_the_terminal(self):
        # A key typed into the terminal, or a signal sent by another process:
        # octa puts the terminal back and ends by the signal, so the shell
        # says which one, as it does of any program a signal killed. (Of
        # SIGINT it says nothing, and a command line that SIGINT killed a
        # program of goes no further: the status comes from the next.)
        cases = [("C-c", 130, None), ("C-\\", 131, "Quit"), (signal.SIGTERM, 143, "Terminated"),
                 (signal.SIGHUP, 129, "Hangup"), (signal.SIGQUIT, 131, "Quit"),
                 (signal.SIGUSR1, 138, "User defined signal 1"), (signal.SIGALRM, 142, "Alarm clock"),
                 (signal.SIGSEGV, 139, "Segmentation fault")]
        for how, expected, said in cases:
            with self.subTest(how=how):
                self.t.type("-l", "clear\n")
                pid = self.t.run_octa(then=how != "C-c")
                self.playing()
                if isinstance(how, str):
                    self.t.type(how)
                else:
                    os.kill(pid, how)
                if how == "C-c":
                    self.t.wait_until_gone(pid)
                    self.t.type("-l", self.t.afterwards() + "\n")
                status, key = self.t.result()
                self.assertEqual(status, expected)
                self.assertRestored(banner=False)
                if said:
                    self.assertIn(said, self.t.screen())

    def test_one_ctrl_c_stops_the_shell_loop_or_script_that_runs_it(self):
        # The shell goes on with a loop or a script only when the program it
        # ran handled SIGINT itself; octa ends by it, as if it had not.
        log = self.t.file("log")
        octa = self.t.octa_command()
        cases = {"a loop": "for i in 1 2 3; do %s; echo \"iter $i rc=$?\" >> %s; done; echo done >> %s"
                           % (octa, log, log),
                 "a script": "bash -c %s" % shlex.quote("%s; echo after >> %s" % (octa, log))}
        for name, line in cases.items():
            with self.subTest(name):
                for f in ("status", "pid", "log"):
                    if os.path.exists(self.t.file(f)):
                        os.unlink(self.t.file(f))
                self.t.type("-l", "stty -a > %s.before; %s\n" % (self.t.file("stty"), line))
                pid = self.t.started()
                self.playing()
                self.t.type("C-c")
                self.t.wait_until_gone(pid)
                # The shell's prompt again: the loop or script is over.
                self.t.wait_for(lambda: re.search(r"[#$] ?$", self.t.screen().rstrip() + " "), "no shell prompt")
                self.assertEqual(int(self.t.read("pid")), pid, "the shell started octa again")
                self.t.type("-l", self.t.afterwards() + "\n")
                self.assertEqual(self.t.result()[0], 130)
                self.assertFalse(os.path.exists(log), self.t.read("log") if os.path.exists(log) else "")
                self.assertRestored(banner=False)

    def test_a_second_signal_ends_it_while_the_terminal_reads_nothing(self):
        pid = self.t.run_octa()
        self.playing()
        server = int(self.t.tmux("display-message", "-p", "#{pid}"))
        os.kill(server, signal.SIGSTOP)  # the terminal stops taking output
        try:
            harness.wait_until(lambda: drawing_stuck(pid), "octa's drawing never waited for the terminal")
            os.kill(pid, signal.SIGTERM)
            # The loop ended, and octa waits for its drawing to end.
            harness.wait_until(lambda: syscalls(pid).get(pid) == FUTEX and drawing_stuck(pid),
                               "octa does not wait for its drawing")
            self.assertFalse(os.path.exists(self.t.file("status")), "ended though its output was stuck")
            os.kill(pid, signal.SIGTERM)
            deadline = time.time() + 10
            while not os.path.exists(self.t.file("status")) and time.time() < deadline:
                time.sleep(0.05)
        finally:
            os.kill(server, signal.SIGCONT)
        self.assertEqual(self.t.result()[0], 143)
        self.assertTrue(self.t.settings_restored(), "terminal settings not restored")

    def test_ctrl_z_hands_the_terminal_back_until_fg(self):
        # One command at a time: a stopped job lets the shell go on with the
        # rest of a command line.
        def shell(line, output):
            # Ctrl-U drops a key octa left unread, but only once the shell
            # reads the line (its prompt is there, the key after it): typed
            # while octa is still ending, after it has put the terminal
            # back, the kernel takes the key that came before as a line of
            # its own, which Ctrl-U can't erase.
            self.t.wait_for(lambda: re.search(r"[#$]( \S*)?$", self.t.screen().rstrip()), "no shell prompt")
            self.t.type("C-u")
            self.t.type("-l", "%s > %s.tmp; mv %s.tmp %s\n" % (line, output, output, output))
            self.t.wait_for(lambda: os.path.exists(output), "the shell did not run " + line)
            return self.t.read(os.path.basename(output))

        before = shell("stty -a", self.t.file("stty.before"))
        self.t.type("-l", "%s --terminal\n" % shlex.quote(harness.OCTA))
        self.playing()
        self.t.type("C-z")
        self.t.wait_for(lambda: "Stopped" in self.t.screen(), "Ctrl-Z did not stop octa")
        self.assertEqual(self.t.flags(), (False, True))
        self.assertEqual(shell("stty -a", self.t.file("stty.stopped")), before)
        self.t.type("-l", "fg\n")
        self.playing()
        self.t.type("q")
        self.t.wait_for(lambda: BANNER in self.t.screen(), "octa did not end")
        self.assertEqual(shell("echo $?", self.t.file("status")), "35\n")
        self.assertEqual(shell("stty -a", self.t.file("stty")), before)
        self.assertRestored(banner=True)

    def test_in_tmux_the_variables_of_the_terminal_outside_choose_no_graphics(self):
        # Inherited from the terminal that started the tmux server, they name
        # a terminal with graphics that tmux does not pass on; tmux answers
        # for itself, and the pane shows the picture in symbols.
        for variables in ["KONSOLE_VERSION=220402 TERM=foot", "TERM=xterm-kitty KITTY_WINDOW_ID=1",
                          "TERM=mlterm MLTERM=3.9.3"]:
            with self.subTest(variables=variables):
                self.t.run_octa(environment="env " + variables)
                self.playing()
                self.t.type("q")
                self.assertEqual(self.t.result(), (35, "[q]"))

    def test_graphics_whole_and_in_parts_show_the_models_frames(self):
        # Cells of 4x8 pixels keep the images small; the picture is 37x14
        # cells from column 1. What the images make on the screen, composed,
        # is a frame of the model sampled at each pixel's centre, each time
        # before the screen is cleared: after parts over a whole image, and
        # after a resize and back. Sixel colours are percents.
        frames, _ = model_pictures()
        width, height, left = 37 * 4, 14 * 8, 4
        sample = [((2 * y + 1) * 200 // (2 * height) * 320 + (2 * x + 1) * 320 // (2 * width)) * 3
                  for y in range(height) for x in range(width)]

        def as_percent(frame):
            return [tuple((frame[i + k] * 100 + 127) // 255 for k in range(3)) for i in sample]

        cases = [("foot", "\x1bP", sixel_screens, as_percent),
                 ("kitty", "\x1b_Ga=T", kitty_screens, lambda f: [f[i:i + 3] for i in sample])]
        for answers, image, screens_of, expected in cases:
            with self.subTest(terminal=answers):
                octa = harness.Octa(["--terminal"], harness.environment(TERM="xterm-256color"), stdout_tty=True,
                                    columns=40, rows=15, answers=answers, width=160, height=120)
                self.addCleanup(octa.close)

                def images(more, what):
                    deadline, count = time.time() + 30, octa.terminal_output(0).count(image)
                    while octa.terminal_output(0.05).count(image) < count + more:
                        self.assertLess(time.time(), deadline, what)

                images(30, "no parts sent")
                harness.set_size(octa.slave, 30, 15, 120, 120)
                images(1, "not redrawn at 30x15")
                harness.set_size(octa.slave, 40, 15, 160, 120)
                images(30, "no parts sent after the resize")
                octa.type(b"q")
                self.assertEqual(octa.wait()[0], 35)
                output = octa.terminal_output(0)
                pictures = [expected(frame) for frame in frames]
                whole = [screen for screen in screens_of(output, (4, 8)) if len(screen) == width * height]
                self.assertGreaterEqual(len(whole), 2, "the picture was not whole before and after the resize")
                for n, screen in enumerate(whole):
                    shown = [screen.get((left + x, y)) for y in range(height) for x in range(width)]
                    if answers == "kitty":
                        shown = [bytes(c) for c in shown]
                    self.assertIn(shown, pictures, "screen %d is no frame of the model" % n)
                parts = output.split("\x1b[2J")[2].count(image)
                self.assertGreater(parts, 1, "no frame was sent as a part")

    def test_output_that_is_no_terminal_is_refused_before_the_terminal_is_touched(self):
        for redirect in ["> /dev/full", "> %s" % self.t.file("out")]:
            with self.subTest(redirect=redirect):
                self.t.run_octa(redirect="%s 2> %s" % (redirect, self.t.file("stderr")))
                status, key = self.t.result()
                self.assertEqual(status, 1)
                error = self.t.read("stderr")
                self.assertEqual(len(error.splitlines()), 1, error)
                self.assertIn("standard output is not a terminal", error)
                self.assertRestored(banner=False)
                if "/dev/full" not in redirect:
                    self.assertEqual(self.t.read("out"), "")

    def test_output_into_a_pipe_is_refused_and_the_terminal_left_alone(self):
        octa = harness.Octa(["--terminal"], harness.environment(TERM="xterm-256color"))
        self.addCleanup(octa.close)
        before = octa.terminal_settings()
        status, out, err = octa.wait()
        self.assertEqual((status, out), (1, ""))
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn("standard output is not a terminal", err)
        self.assertEqual(octa.terminal_settings(), before)
        self.assertEqual(octa.terminal_output(), "")


class Asking(unittest.TestCase):
    """The graphics are what the terminal answers it has, whatever the
    environment says; no key typed meanwhile is lost."""

    def play(self, sequence, **how):
        """octa in a pseudo-terminal that answers as `how` says, until it
        writes `sequence`; then q ends it. Returns it, ended."""
        octa = harness.Octa(["--terminal"], harness.environment(**how.pop("env", {})), stdout_tty=True, **how)
        self.addCleanup(octa.close)
        deadline = time.time() + 30
        while sequence not in octa.terminal_output(0.05) and time.time() < deadline:
            pass
        self.assertIn(sequence, octa.terminal_output(0))
        octa.type(b"q")
        self.assertEqual(octa.wait()[0], 35)
        return octa

    def test_graphics_are_what_the_terminal_answers(self):
        symbols, sixels, kitty = "\x1b[38;2;", "\x1bP0;1;0q", "\x1b_Ga=T,"
        cases = [("kitty", {"TERM": "xterm-256color"}, kitty), ("foot", {"TERM": "xterm-256color"}, sixels),
                 ("mlterm", {"TERM": "xterm-kitty"}, sixels), ("xterm", {"TERM": "foot", "KONSOLE_VERSION": "220402"}, symbols),
                 (None, {"TERM": "xterm-kitty", "KITTY_WINDOW_ID": "1"}, symbols)]
        for answers, env, sequence in cases:
            with self.subTest(terminal=answers, env=env):
                octa = self.play(sequence, answers=answers, env=env)
                self.assertTrue(octa.reader.asked.is_set())
                for other in {symbols, sixels, kitty} - {sequence}:
                    self.assertNotIn(other, octa.terminal_output(0))
                # The answers were all read, the key that ended it none.
                self.assertEqual(octa.unread_input(), b"q")

    def test_multiplexers_get_no_kitty_query_and_screen_gets_256_colours(self):
        for answers, colours in [("tmux", "\x1b[38;2;"), ("screen", "\x1b[38;5;")]:
            with self.subTest(multiplexer=answers):
                octa = self.play(colours, answers=answers, env={"TERM": "xterm-256color"})
                output = octa.terminal_output(0)
                self.assertNotIn("\x1b_G", output)  # a title or status line there
                if answers == "screen":
                    self.assertNotIn("\x1b[38;2;", output)
                    self.assertNotIn("\x1b[48;2;", output)
                self.assertEqual(octa.unread_input(), b"q")

    def test_a_sixel_image_is_no_larger_than_the_terminal_takes(self):
        # xterm -ti vt340 full screen: 158x60 cells of 8x16 pixels, where
        # it takes images of 1000x975 at most.
        octa = self.play("\x1bP0;1;0q", answers="xterm-vt340", columns=158, rows=60, width=1264, height=960)
        sizes = [tuple(map(int, m)) for m in re.findall(r'\x1bP0;1;0q"1;1;(\d+);(\d+)', octa.terminal_output(0))]
        self.assertTrue(sizes)
        width, height = sizes[0]  # the first image is the whole picture
        self.assertLessEqual((width, height), (1000, 975))
        self.assertTrue(all(w <= 1000 and h <= 975 for w, h in sizes))
        self.assertGreater(width, 900, "no larger than it must be")
        self.assertAlmostEqual(width / height, 4 / 3, delta=0.05)

    def test_a_key_typed_while_the_terminal_answers_is_left_for_the_shell(self):
        # The key comes in just before the answers; it ends the demo and
        # stays unread, whole. (It is put back into the terminal's input,
        # which a kernel may refuse to all but root: then it still ends the
        # demo.)
        try:
            with open("/proc/sys/dev/tty/legacy_tiocsti") as f:
                put_back = f.read().strip() != "0" or os.geteuid() == 0
        except OSError:
            put_back = True
        for key in [b"x", b"\x1b[A", b"\x1b"]:
            with self.subTest(key=key):
                octa = harness.Octa(["--terminal"], harness.environment(TERM="xterm-256color"), stdout_tty=True,
                                    answers="foot", keys=key)
                self.addCleanup(octa.close)
                self.assertEqual(octa.wait(timeout=60)[0], 35)
                self.assertTrue(octa.reader.asked.is_set(), "octa asked the terminal nothing")
                self.assertEqual(octa.unread_input(), key if put_back else b"")

    def test_a_key_typed_before_it_starts_ends_it_unasked(self):
        octa = harness.Octa(["--terminal"], harness.environment(TERM="xterm-256color"), stdout_tty=True,
                            answers="kitty", typed=b"x")
        self.addCleanup(octa.close)
        self.assertEqual(octa.wait()[0], 35)
        self.assertFalse(octa.reader.asked.is_set())
        self.assertEqual(octa.unread_input(), b"x")


class LateAnswers(unittest.TestCase):
    """The terminal's answers held back, as over a slow link: never a key,
    never left in the input, and the drawing they allow once they come."""

    def start(self, answers, delay, **how):
        octa = harness.Octa(["--terminal"], harness.environment(TERM="xterm-256color"), stdout_tty=True,
                            answers=answers, delay=delay, **how)
        self.addCleanup(octa.close)
        return octa

    def wait_for_output(self, octa, sequence, what):
        deadline = time.time() + 30
        while sequence not in octa.terminal_output(0.02):
            self.assertLess(time.time(), deadline, what)
            self.assertIsNone(octa.process.poll(), "octa ended by itself")

    def test_a_key_ends_it_and_is_all_that_is_left_however_late_the_answers(self):
        # The key comes once the first frame is there, before the answers
        # but for the shortest delay, which races it.
        # Escape alone is a key once nothing follows it for a while.
        for delay in [0.55, 0.8, 2, None]:
            for key in [b"x", b"\x1b[A", b"\x1b"]:
                with self.subTest(delay=delay, key=key):
                    octa = self.start("xterm-vt340", delay)
                    self.wait_for_output(octa, "\x1b[38;2;", "no symbols drawn")
                    octa.type(key)
                    self.assertEqual(octa.wait(timeout=60)[0], 35)
                    if delay is not None:
                        self.assertTrue(octa.reader.all_answered(), "octa ended before the answers came")
                    self.assertEqual(octa.unread_input(), key)

    def test_a_signal_while_answers_are_outstanding_leaves_no_answer(self):
        for delay in [0.8, 2]:
            for how in ["ctrl-c", signal.SIGTERM]:
                with self.subTest(delay=delay, how=how):
                    octa = self.start("kitty", delay)
                    self.wait_for_output(octa, "\x1b[38;2;", "no symbols drawn")
                    if how == "ctrl-c":
                        octa.type(b"\x03")
                    else:
                        octa.process.send_signal(how)
                    status = octa.wait(timeout=60)[0]
                    self.assertEqual(status, -(signal.SIGINT if how == "ctrl-c" else how))
                    self.assertTrue(octa.reader.all_answered(), "octa ended before the answers came")
                    self.assertEqual(octa.unread_input(), b"")

    def test_answers_that_come_late_bring_the_graphics_they_allow(self):
        for answers, image in [("kitty", "\x1b_Ga=T,"), ("foot", "\x1bP0;1;0q")]:
            with self.subTest(terminal=answers):
                octa = self.start(answers, 0.8)
                self.wait_for_output(octa, "\x1b[38;2;", "no symbols drawn first")
                self.wait_for_output(octa, image, "the graphics never came")
                octa.type(b"q")
                self.assertEqual(octa.wait()[0], 35)
                self.assertEqual(octa.unread_input(), b"q")

    def test_late_answers_clear_the_screen_only_when_they_change_the_drawing(self):
        # tmux draws symbols in 24-bit colours as a terminal that answers
        # nothing does, GNU screen in 256 colours: drawn afresh then.
        clear = "\x1b[2J"
        for answers, colours, clears in [("tmux", "\x1b[38;2;", 1), ("screen", "\x1b[38;5;", 2)]:
            with self.subTest(multiplexer=answers):
                octa = self.start(answers, 0.8)
                self.wait_for_output(octa, "\x1b[38;2;", "no symbols drawn first")
                harness.wait_until(octa.reader.all_answered, "the answers never came")
                # Frames enough after the answers for octa to have read them.
                written = len(octa.terminal_output(0))
                self.wait_for_output(octa, colours, "no symbols drawn after the answers")
                deadline = time.time() + 30
                while len(octa.terminal_output(0.02)) < written + 20000:
                    self.assertLess(time.time(), deadline, "octa stopped drawing")
                output = octa.terminal_output(0)
                entered = output.index("\x1b[?1049h")
                self.assertEqual(output.count(clear, entered), 1 + clears)  # entering the screen, then frames
                octa.type(b"q")
                self.assertEqual(octa.wait()[0], 35)
                self.assertEqual(octa.unread_input(), b"q")

    def test_the_terminal_is_asked_when_standard_input_is_not_it(self):
        # The questions and the key go through the controlling terminal.
        for answers, image in [("kitty", "\x1b_Ga=T,"), ("foot", "\x1bP0;1;0q")]:
            with self.subTest(terminal=answers):
                octa = self.start(answers, 0, stdin=subprocess.DEVNULL)
                self.wait_for_output(octa, image, "no graphics: the terminal was not asked")
                octa.type(b"q")
                self.assertEqual(octa.wait()[0], 35)
                self.assertEqual(octa.unread_input(), b"q")


class HangUp(unittest.TestCase):
    """The terminal goes away while octa draws in it: every write fails with
    EIO, and octa gets SIGHUP unless it was ignored when octa started."""

    def test_a_hang_up_ends_playing(self):
        for ignored, status, error in [(False, -signal.SIGHUP, ""), (True, 1, "Input/output error")]:
            with self.subTest(sighup_ignored=ignored):
                master, slave = os.openpty()

                def setup():
                    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
                    if ignored:
                        signal.signal(signal.SIGHUP, signal.SIG_IGN)

                p = subprocess.Popen([harness.OCTA, "--terminal"], env=harness.environment(TERM="xterm-256color"),
                                     stdin=slave, stdout=slave, stderr=subprocess.PIPE, start_new_session=True,
                                     preexec_fn=setup)
                self.addCleanup(lambda: p.poll() is None and p.kill())
                os.close(slave)
                seen, deadline = b"", time.time() + 20
                while b"\x1b[38;2;" not in seen and time.time() < deadline:
                    if select.select([master], [], [], 1)[0]:
                        seen += os.read(master, 65536)
                self.assertIn(b"\x1b[38;2;", seen, "nothing drawn")
                os.close(master)
                _, err = p.communicate(timeout=20)
                self.assertEqual(p.returncode, status, err)
                err = err.decode()
                if error:
                    self.assertEqual(len(err.splitlines()), 1, err)
                    self.assertIn(error, err)
                else:
                    self.assertEqual(err, "")


class NonBlocking(unittest.TestCase):
    def test_a_terminal_left_non_blocking_is_waited_for(self):
        # Whoever started octa set O_NONBLOCK on the terminal (it belongs to
        # the file description, shared with octa): a full terminal is then
        # EAGAIN, which is no error.
        master, slave = os.openpty()
        harness.set_size(slave, 200, 60)
        fcntl.fcntl(slave, fcntl.F_SETFL, fcntl.fcntl(slave, fcntl.F_GETFL) | os.O_NONBLOCK)
        p = subprocess.Popen([harness.OCTA, "--terminal"], env=harness.environment(TERM="xterm-256color"),
                             stdin=slave, stdout=slave, stderr=subprocess.PIPE, start_new_session=True,
                             preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        self.addCleanup(lambda: p.poll() is None and p.kill())
        os.close(slave)

        def drain(seconds):
            deadline = time.time() + seconds
            while time.time() < deadline and p.poll() is None:
                if select.select([master], [], [], 0.1)[0]:
                    try:
                        os.read(master, 65536)
                    except OSError:
                        return

        try:
            # Nothing read meanwhile: the terminal's buffer fills.
            harness.wait_until(lambda: drawing_stuck(p.pid), "octa's drawing never waited for the terminal")
            drain(2)
            self.assertIsNone(p.poll(), p.stderr.read() if p.poll() is not None else "")
            os.write(master, b"q")
            drain(20)
        finally:
            os.close(master)
        _, err = p.communicate(timeout=20)
        self.assertEqual((p.returncode, err), (35, b""))


if __name__ == "__main__":
    harness.OCTA = sys.argv.pop(1)
    harness.MODEL_FRAMES = sys.argv.pop(1)
    unittest.main()
