"""octa in a window on a virtual X display, keys sent with xdotool; what
the window shows grabbed from the display and compared with the model's
frames."""
import hashlib
import signal
import subprocess
import sys
import time
import unittest

from PIL import ImageGrab

import harness

BANNER = "3D transformations - by Vortelbrin"
CYCLE = 360  # passes after which the demo shows its first frame again


def picture_area(width, height):
    """(left, top, width, height) of the 4:3 picture in a window of that size."""
    w, h = width, height
    if w * 3 > h * 4:
        w = h * 4 // 3
    else:
        h = w * 3 // 4
    return (width - w) // 2, (height - h) // 2, w, h


def shown_picture(shot, width, height):
    """The 320x200 RGB picture that the window's pixels (RGB bytes) show
    scaled with nearest sampling and black around it, or a string saying
    where they are not such a picture."""
    left, top, w, h = picture_area(width, height)
    columns = [(2 * x + 1) * 320 // (2 * w) for x in range(w)]
    rows = [(2 * y + 1) * 200 // (2 * h) for y in range(h)]
    first_column = {c: x for x, c in reversed(list(enumerate(columns)))}
    first_row = {r: y for y, r in reversed(list(enumerate(rows)))}
    line = 3 * width

    def shot_row(y):
        return shot[y * line:(y + 1) * line]

    source = []
    for r in range(200):
        row = shot_row(top + first_row[r])
        source.append(b"".join(row[3 * (left + first_column[c]):3 * (left + first_column[c]) + 3]
                               for c in range(320)))
    black = bytes(3)
    scaled = {}
    for y in range(height):
        if top <= y < top + h:
            r = rows[y - top]
            if r not in scaled:
                scaled[r] = (black * left + b"".join(source[r][3 * c:3 * c + 3] for c in columns) +
                             black * (width - left - w))
            want = scaled[r]
        else:
            want = black * width
        got = shot_row(y)
        if got != want:
            x = next(i for i in range(width) if got[3 * i:3 * i + 3] != want[3 * i:3 * i + 3])
            return "window pixel (%d, %d) of %dx%d is %s where its neighbours show %s" % (
                x, y, width, height, got[3 * x:3 * x + 3].hex(), want[3 * x:3 * x + 3].hex())
    return b"".join(source)


class OnDisplay(unittest.TestCase):
    """octa on an Xvfb display of its own, of `depth` bits a pixel."""
    depth = 24

    @classmethod
    def setUpClass(cls):
        cls.x = harness.Xvfb(cls.depth)

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def shot(self, window):
        """What the window shows on the display, as raw pixels."""
        out = subprocess.run(["xwininfo", "-id", window], env=harness.environment(self.x.display),
                             capture_output=True, text=True, check=True).stdout
        values = dict(line.strip().split(": ", 1) for line in out.splitlines() if ": " in line)
        x, y = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
        width, height = int(values["Width"]), int(values["Height"])
        return ImageGrab.grab(bbox=(x, y, x + width, y + height), xdisplay=self.x.display), width, height

    def wait_until_playing(self, window, when, timeout=20):
        """Waits until what the window shows has changed twice: the demo
        draws, so its loop has since been through a key check, where it
        reads its window's events, those of anything sent before too."""
        def picture():
            # xwd reads the window's pixels at any depth (Pillow's grab
            # takes 24 bits only); it fails while the window is not yet
            # on the screen, which counts as no picture.
            shot = subprocess.run(["xwd", "-id", window, "-silent"], env=harness.environment(self.x.display),
                                  capture_output=True, timeout=20)
            return shot.stdout if shot.returncode == 0 else None

        deadline = time.time() + timeout
        seen = []
        while len(seen) < 3:
            picture_now = picture()
            if picture_now is not None and (not seen or picture_now != seen[-1]):
                seen.append(picture_now)
            elif time.time() > deadline:
                self.fail("%s: the window's picture did not change" % when)

    def start(self, *args):
        octa = harness.Octa(list(args), harness.environment(self.x.display))
        self.addCleanup(octa.close)
        try:
            return octa, self.x.window_of(octa.process.pid)
        except AssertionError:
            status = octa.process.poll()
            if status is None:
                raise
            raise AssertionError("octa ended with %d before its window appeared: %s" % (
                status, octa.process.stderr.read().decode()))


class Window(OnDisplay):
    def wait_for_size(self, window, size, message, timeout=10):
        deadline = time.time() + timeout
        while self.x.geometry(window) != size and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.x.geometry(window), size, message)

    def grab(self, window):
        """What the window shows on the display: (RGB bytes, width, height)."""
        shot, width, height = self.shot(window)
        return shot.convert("RGB").tobytes(), width, height

    def assertShowsAModelFrame(self, window, when, timeout=5, other_than=()):
        """The window shows one of the model's frames, whole and nothing
        else, and none of `other_than` (their numbers): any pixel left over
        from an earlier frame or from what covered the window fails this,
        however long it waits. Returns the frame's number."""
        deadline = time.time() + timeout
        while True:
            picture = shown_picture(*self.grab(window))
            if isinstance(picture, bytes) and hashlib.sha1(picture).digest() in self.frames:
                shown = self.frames[hashlib.sha1(picture).digest()]
                if shown not in other_than:
                    return shown
            if time.time() > deadline:
                self.fail("%s: %s" % (when, picture if isinstance(picture, str) else "not a frame of the model"))

    def test_the_window_shows_the_models_frames_through_resizing_and_uncovering(self):
        frames = harness.model_frames(CYCLE + 1)
        self.assertEqual(frames[CYCLE], frames[0])
        self.frames = {hashlib.sha1(harness.rgb(f)).digest(): n for n, f in enumerate(frames[:CYCLE])}
        octa, window = self.start("--scale", "2")
        shown = {self.assertShowsAModelFrame(window, "at 640x480")}
        # The window follows the demo: another of its frames comes.
        shown.add(self.assertShowsAModelFrame(window, "at 640x480, later", other_than=shown))
        self.x.press(window, "alt+Return")
        self.wait_for_size(window, (1280, 1024), "Alt+Enter did not go fullscreen")
        self.assertShowsAModelFrame(window, "fullscreen")
        self.x.press(window, "alt+Return")
        self.wait_for_size(window, (640, 480), "Alt+Enter did not leave fullscreen")
        self.assertShowsAModelFrame(window, "back from fullscreen")
        self.x.xdotool("windowsize", "--sync", window, "701", "503")
        self.wait_for_size(window, (701, 503), "the window was not resized")
        self.assertShowsAModelFrame(window, "resized to 701x503")
        # Another window over it, then gone: what it uncovers must be drawn
        # again whole.
        cover, over = self.start("--scale", "3")
        self.wait_until_playing(over, "the window over it")
        cover.process.send_signal(signal.SIGTERM)
        self.assertEqual(cover.wait()[0], -signal.SIGTERM)
        self.assertShowsAModelFrame(window, "uncovered")
        self.x.press(window, "q")
        self.assertEqual(octa.wait()[0], 35)

    def test_a_key_ends_it_with_35_and_the_banner_on_the_terminal_only(self):
        octa, window = self.start()
        self.wait_until_playing(window, "before the key")
        self.assertIsNone(octa.process.poll())
        self.x.press(window, "space")
        status, out, err = octa.wait()
        self.assertEqual((status, out, err), (35, "", ""))
        self.assertEqual(octa.terminal_output().replace("\r\n", "\n"), BANNER + "\n")

    def test_closing_the_window_counts_as_a_key(self):
        octa, window = self.start()
        subprocess.run([CLOSE_WINDOW, window], env=harness.environment(self.x.display), check=True)
        status, out, err = octa.wait()
        self.assertEqual((status, out, err), (35, "", ""))
        self.assertIn(BANNER, octa.terminal_output())

    def test_a_window_taken_away_from_outside_is_one_line_and_status_1(self):
        # Destroyed by another program, or its connection dropped by the
        # server at another's request: octa's own line, not Xlib's.
        cases = [("xdotool windowclose", "the window was destroyed by another program"),
                 ("xkill -id", "the connection to display %s was lost" % self.x.display)]
        for how, said in cases:
            with self.subTest(how=how):
                octa, window = self.start()
                self.wait_until_playing(window, "before it is taken away")
                subprocess.run(how.split() + [window], env=harness.environment(self.x.display), check=True,
                               capture_output=True, timeout=20)
                self.assertEqual(octa.wait(), (1, "", "octa: %s\n" % said))

    def test_modifiers_and_alt_enter_are_no_keys(self):
        octa, window = self.start("--scale", "1")
        self.assertEqual(self.x.geometry(window), (320, 240))
        self.x.press(window, "shift")
        self.x.press(window, "ctrl")
        self.x.press(window, "alt+Return")
        self.wait_for_size(window, (1280, 1024), "Alt+Enter did not go fullscreen")
        self.wait_until_playing(window, "after the modifiers and Alt+Enter")
        self.assertIsNone(octa.process.poll(), "a modifier or Alt+Enter ended the demo")
        self.x.press(window, "alt+Return")
        self.wait_for_size(window, (320, 240), "Alt+Enter did not leave fullscreen")
        self.x.press(window, "q")
        self.assertEqual(octa.wait()[0], 35)

    def test_scale_sets_the_starting_size_within_the_desktop(self):
        # On the 1280x1024 display, 4 is the largest scale that fits.
        for scale, size in [("2", (640, 480)), ("3", (960, 720)), ("4", (1280, 960)), ("5", (1280, 960)),
                            ("16", (1280, 960))]:
            with self.subTest(scale=scale):
                octa, window = self.start("--scale", scale, "--integer-scale")
                self.assertEqual(self.x.geometry(window), size)
                self.x.press(window, "Escape")
                status, out, err = octa.wait()
                self.assertEqual((status, out), (35, ""))
                if int(scale) > 4:
                    self.assertEqual(err, "octa: --scale %s does not fit the desktop (1280x1024); "
                                          "starting at --scale 4\n" % scale)
                else:
                    self.assertEqual(err, "")

    def test_signals_close_the_window_without_the_banner(self):
        # Each ends it as that signal ends a program: killed by it.
        for number in [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR2, signal.SIGPIPE]:
            with self.subTest(signal=number):
                octa, window = self.start()
                octa.process.send_signal(number)
                self.assertEqual(octa.wait()[0], -number)
                self.assertNotIn(BANNER, octa.terminal_output())


class DeepColour(OnDisplay):
    """A display of 30-bit colour, whose pixels SDL can't hand out as a
    surface: the picture goes through the renderer, emulated GPU or not."""
    depth = 30

    def test_it_plays_and_a_key_ends_it(self):
        octa, window = self.start()
        self.wait_until_playing(window, "at 30 bits a pixel")
        self.assertIsNone(octa.process.poll(), octa.process.stderr.read().decode() if octa.process.poll() else "")
        self.x.press(window, "space")
        status, out, err = octa.wait()
        self.assertEqual((status, out, err), (35, "", ""))

    def test_a_window_destroyed_from_outside_is_one_line_and_status_1(self):
        octa, window = self.start()
        self.wait_until_playing(window, "before it is destroyed")
        self.x.xdotool("windowclose", window)
        self.assertEqual(octa.wait(), (1, "", "octa: the window was destroyed by another program\n"))


if __name__ == "__main__":
    harness.OCTA = sys.argv.pop(1)
    CLOSE_WINDOW = sys.argv.pop(1)
    harness.MODEL_FRAMES = sys.argv.pop(1)
    unittest.main()
