"""octa in a window on a virtual X display, keys sent with xdotool."""
import signal
import subprocess
import sys
import time
import unittest

import harness

BANNER = "3D transformations - by Vortelbrin"


class Window(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = harness.Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def start(self, *args):
        octa = harness.Octa(list(args), harness.environment(self.x.display))
        self.addCleanup(octa.close)
        window = self.x.window_of(octa.process.pid)
        return octa, window

    def wait_for_size(self, window, size, message, timeout=10):
        deadline = time.time() + timeout
        while self.x.geometry(window) != size and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.x.geometry(window), size, message)

    def test_a_key_ends_it_with_35_and_the_banner_on_the_terminal_only(self):
        octa, window = self.start()
        time.sleep(0.5)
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

    def test_modifiers_and_alt_enter_are_no_keys(self):
        octa, window = self.start("--scale", "1")
        self.assertEqual(self.x.geometry(window), (320, 240))
        self.x.press(window, "shift")
        self.x.press(window, "ctrl")
        self.x.press(window, "alt+Return")
        self.wait_for_size(window, (1280, 1024), "Alt+Enter did not go fullscreen")
        time.sleep(0.5)
        self.assertIsNone(octa.process.poll(), "a modifier or Alt+Enter ended the demo")
        self.x.press(window, "alt+Return")
        self.wait_for_size(window, (320, 240), "Alt+Enter did not leave fullscreen")
        self.x.press(window, "q")
        self.assertEqual(octa.wait()[0], 35)

    def test_scale_sets_the_starting_size(self):
        for scale, size in [("2", (640, 480)), ("3", (960, 720))]:
            with self.subTest(scale=scale):
                octa, window = self.start("--scale", scale, "--integer-scale")
                self.assertEqual(self.x.geometry(window), size)
                self.x.press(window, "Escape")
                self.assertEqual(octa.wait()[0], 35)

    def test_signals_close_the_window_without_the_banner(self):
        cases = [(signal.SIGINT, 130), (signal.SIGTERM, 143), (signal.SIGHUP, 129), (signal.SIGQUIT, 131),
                 (signal.SIGUSR2, 140), (signal.SIGPIPE, 141)]
        for number, status in cases:
            with self.subTest(signal=number):
                octa, window = self.start()
                octa.process.send_signal(number)
                self.assertEqual(octa.wait()[0], status)
                self.assertNotIn(BANNER, octa.terminal_output())


if __name__ == "__main__":
    harness.OCTA = sys.argv.pop(1)
    CLOSE_WINDOW = sys.argv.pop(1)
    unittest.main()
