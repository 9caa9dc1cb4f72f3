"""octa in the terminals themselves, started under Xvfb: Debian's xterm (plain
and as a VT340), kitty, mlterm, and tmux and GNU screen inside xterm. The
picture is judged from a grab of the terminal's window against the model's
frames, the input left for the shell from a shell in that terminal."""
import io
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

import harness

BANNER = "3D transformations - by Vortelbrin"


def static_picture():
    """The model's picture where every frame the demo shows is the same, as
    {(x, y): (r, g, b)}: the gradient beside and above the solid."""
    frames = {harness.rgb(frame) for frame in harness.model_frames(1000)}
    first = next(iter(frames))
    same = {}
    for y in range(0, 200, 4):
        for x in list(range(2, 78, 4)) + list(range(244, 318, 4)):
            i = 3 * (y * 320 + x)
            colour = first[i:i + 3]
            if all(f[i:i + 3] == colour for f in frames):
                same[(x, y)] = tuple(colour)
    return same


STATIC = {}


class Session:
    """A terminal on the display running a shell script that runs octa and
    then writes its status and what input it left, read by the shell."""

    def __init__(self, display, command, environment=None, octa_args="--terminal", before=""):
        self.display = display
        self.dir = tempfile.mkdtemp()
        self.environment = harness.environment(display.display, HOME=self.dir, **(environment or {}))
        script = os.path.join(self.dir, "run")
        with open(script, "w") as f:
            # The shell goes on after a Ctrl-C that ends octa (a trap that
            # runs something is no ignored signal for octa).
            f.write("cd %s\ntrap true INT\n%s\n%s %s 2> err\necho $? > status.tmp\n"
                    # What octa left in the input: every byte that comes
                    # within a second of the one before.
                    "stty -icanon -echo min 0 time 10\ndd bs=1 count=64 of=left 2>/dev/null\n"
                    "stty sane\nmv status.tmp status\nexec sleep 600\n"
                    % (shlex.quote(self.dir), before, shlex.quote(harness.OCTA), octa_args))
        with open(self.file("terminal.log"), "w") as log:
            self.process = subprocess.Popen(command + ["sh", script], env=self.environment, cwd=self.dir,
                                            stdout=subprocess.DEVNULL, stderr=log, start_new_session=True)
        self.window = self.find_window()

    def file(self, name):
        return os.path.join(self.dir, name)

    def find_window(self, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.assertRunning()
            status, out = self.display.xdotool("search", "--onlyvisible", "--pid", str(self.process.pid))
            if status == 0 and out.split():
                return out.split()[-1]
            time.sleep(0.1)
        raise AssertionError("no terminal window appeared")

    def assertRunning(self):
        if self.process.poll() is not None:
            with open(self.file("terminal.log")) as f:
                raise AssertionError("the terminal ended: " + f.read()[-2000:])

    def grab(self):
        p = subprocess.run(["import", "-window", self.window, "png:-"], env=self.environment, capture_output=True,
                           timeout=30)
        if p.returncode != 0:
            return None
        return Image.open(io.BytesIO(p.stdout)).convert("RGB")

    def press(self, *keys):
        self.display.press(self.window, *keys)

    def result(self, timeout=60):
        deadline = time.time() + timeout
        while not os.path.exists(self.file("status")):
            if time.time() > deadline:
                raise AssertionError("octa did not end")
            time.sleep(0.05)
        with open(self.file("status")) as f, open(self.file("left"), "rb") as left:
            return int(f.read()), left.read()

    def close(self):
        try:
            os.killpg(self.process.pid, 9)
        except OSError:
            pass
        self.process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def picture_in(image):
    """(left, top, width, height) of the picture in a grab: the rows and
    columns where the red of the gradient's top is."""
    pixels = image.load()
    red = [(x, y) for y in range(0, image.height, 2) for x in range(0, image.width, 2)
           if pixels[x, y][0] > 120 and pixels[x, y][1] < 50 and pixels[x, y][2] < 50]
    if len(red) < 50:
        return None
    xs, ys = [x for x, _ in red], [y for _, y in red]
    left, right, top = min(xs), max(xs) + 2, min(ys)
    width = right - left
    return left, top, width, width * 3 // 4


def misjudged(image, tolerance=48):
    """Where the grab's colours are not the model's, in the parts of the
    picture every frame shares; None when it is right. Empty picture: not
    there yet."""
    if not STATIC:
        STATIC.update(static_picture())
    place = picture_in(image)
    if place is None:
        return "no picture"
    left, top, width, height = place
    if top + height > image.height + 2:
        return "the picture is cut off at the bottom: %s in %s" % (place, image.size)
    pixels = image.load()
    wrong = []
    for (x, y), colour in STATIC.items():
        px, py = left + (2 * x + 1) * width // 640, top + (2 * y + 1) * height // 400
        if not (0 <= px < image.width and 0 <= py < image.height):
            wrong.append(((x, y), "outside"))
            continue
        # The nearest of the pixel's neighbours: a cell of symbols draws a
        # region in two colours.
        near = min(max(abs(a - b) for a, b in zip(pixels[min(max(px + dx, 0), image.width - 1),
                                                         min(max(py + dy, 0), image.height - 1)], colour))
                   for dx in (-3, 0, 3) for dy in (-3, 0, 3))
        if near > tolerance:
            wrong.append(((x, y), pixels[px, py], colour))
    if len(wrong) > len(STATIC) // 20:
        return "%d of %d places wrong at %s, e.g. %s" % (len(wrong), len(STATIC), place, wrong[:4])
    return None


class RealTerminals(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = harness.Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()

    def start(self, command, **how):
        session = Session(self.display, command, **how)
        self.addCleanup(session.close)
        return session

    def shows_the_model(self, session, timeout=60):
        deadline, problem = time.time() + timeout, None
        while time.time() < deadline:
            session.assertRunning()
            image = session.grab()
            problem = misjudged(image) if image else "no grab"
            if problem is None:
                return image
            time.sleep(0.2)
        raise AssertionError("the terminal does not show the model's picture: %s" % problem)

    def plays_and_ends(self, session, key="x", left=b"x"):
        self.shows_the_model(session)
        session.press(key)
        status, rest = session.result()
        self.assertEqual((status, rest), (35, left))

    def test_each_terminal_shows_the_model_and_leaves_the_key(self):
        xterm = ["xterm", "-fa", "Monospace", "-fs", "10", "-geometry", "100x32"]
        cases = {
            "xterm": (xterm + ["-e"], {}),
            "xterm -ti vt340": (xterm + ["-ti", "vt340", "-e"], {}),
            "kitty": (["kitty", "-o", "remember_window_size=no", "-o", "initial_window_width=800",
                       "-o", "initial_window_height=600", "--"], {"LIBGL_ALWAYS_SOFTWARE": "1"}),
            "mlterm": (["mlterm", "-g", "100x32", "-e"], {}),
        }
        for name, (command, environment) in cases.items():
            with self.subTest(terminal=name):
                session = self.start(command, environment=environment)
                self.plays_and_ends(session)
                if name == "kitty":
                    with open(session.file("terminal.log")) as f:
                        self.assertNotIn("PARSE ERROR", f.read())

    def test_behind_a_slow_link_an_answer_is_never_a_key_nor_left_for_the_shell(self):
        # xterm -ti vt340 through a relay that holds its answers back: octa
        # starts in symbols, takes sixels when the answers come (or never),
        # and a key or Ctrl-C ends it, leaving the key and no answer.
        relay = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "relay.py")]
        xterm = ["xterm", "-ti", "vt340", "-fa", "Monospace", "-fs", "10", "-geometry", "100x32", "-e"]
        for delay in ["0.55", "2", "never"]:
            for key, status, left in [("x", 35, b"x"), ("ctrl+c", 130, b"")]:
                with self.subTest(delay=delay, key=key):
                    session = self.start(xterm + relay + [delay])
                    self.shows_the_model(session)
                    session.press(key)
                    self.assertEqual(session.result(), (status, left))

    def test_a_full_screen_vt340_shows_the_whole_picture(self):
        # Larger than the 1000x1000 pixels xterm takes in a sixel image.
        session = self.start(["xterm", "-ti", "vt340", "-fa", "Monospace", "-fs", "14", "-geometry", "150x56",
                              "-e"])
        image = self.shows_the_model(session)
        self.assertGreater(image.width, 1000)
        session.press("q")
        self.assertEqual(session.result(), (35, b"q"))

    def test_the_terminal_is_asked_when_standard_input_is_not_it(self):
        # Kitty graphics: the screen holds no text, as kitty itself tells.
        control = "unix:" + os.path.join(tempfile.mkdtemp(), "kitty")
        session = self.start(["kitty", "-o", "initial_window_width=800", "-o", "initial_window_height=600",
                              "-o", "remember_window_size=no", "-o", "allow_remote_control=yes",
                              "--listen-on", control, "--"], environment={"LIBGL_ALWAYS_SOFTWARE": "1"},
                             octa_args="--terminal < /dev/null")
        self.shows_the_model(session)
        text = subprocess.run(["kitty", "@", "--to", control, "get-text"], env=session.environment,
                              capture_output=True, text=True, timeout=30).stdout
        self.assertEqual(text.strip(), "", "symbols, not kitty graphics")
        session.press("x")
        self.assertEqual(session.result(), (35, b"x"))

    def test_in_tmux_and_screen_no_question_reaches_a_title(self):
        xterm = ["xterm", "-fa", "Monospace", "-fs", "10", "-geometry", "100x32", "-e"]
        for name in ["tmux", "screen"]:
            with self.subTest(multiplexer=name):
                directory = tempfile.mkdtemp()
                self.addCleanup(shutil.rmtree, directory, True)
                if name == "tmux":
                    socket = os.path.join(directory, "socket")
                    command = xterm + ["tmux", "-S", socket, "-f", "/dev/null", "new-session"]
                else:
                    # screen passes on 256 colours where the terminal
                    # outside says it has them.
                    command = xterm[:-1] + ["-tn", "xterm-256color", "-e", "screen", "-S", "octa-%d" % os.getpid()]
                session = self.start(command)
                self.plays_and_ends(session)
                titles = subprocess.run(["xprop", "-id", session.window, "WM_NAME"], env=session.environment,
                                        capture_output=True, text=True).stdout
                if name == "tmux":
                    titles += subprocess.run(["tmux", "-S", socket, "display-message", "-p", "#{pane_title}"],
                                             capture_output=True, text=True).stdout
                self.assertNotIn("Gi=", titles)
                if name == "screen":
                    copy = os.path.join(directory, "copy")
                    subprocess.run(["screen", "-S", "octa-%d" % os.getpid(), "-X", "hardcopy", copy],
                                   env=session.environment, timeout=20)
                    harness.wait_until(lambda: os.path.exists(copy), "timed out", timeout=20)
                    with open(copy, errors="replace") as f:
                        lines = f.read().splitlines()
                    self.assertEqual(lines[0].strip(), BANNER, lines[:3])
                    self.assertEqual([line for line in lines[1:] if line.strip()], [])
                    subprocess.run(["screen", "-S", "octa-%d" % os.getpid(), "-X", "quit"], timeout=20)


if __name__ == "__main__":
    harness.OCTA = sys.argv.pop(1)
    harness.MODEL_FRAMES = sys.argv.pop(1)
    unittest.main()
