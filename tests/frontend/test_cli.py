"""octa's command line: --help, usage errors and the case of no display."""
import sys
import unittest

import harness


class CommandLine(unittest.TestCase):
    def test_help_lists_every_option_on_one_line(self):
        status, out, err = harness.run(["--help"], harness.environment())
        self.assertEqual(status, 0)
        self.assertEqual(err, "")
        for option in ["--record FILE", "--frames N", "--screenshot FILE", "--frame N", "--terminal",
                       "--scale N", "--integer-scale", "--help", "--version"]:
            lines = [line for line in out.splitlines() if line.strip().startswith(option + " ")]
            self.assertEqual(len(lines), 1, option)

    def test_usage_errors_are_one_line_with_status_2(self):
        cases = [
            ["--bogus"], ["-x"], ["extra"], ["--help", "--terminal"], ["--help=1"],
            ["--version", "--help"], ["--version=1"],
            ["--scale"], ["--scale", "0"], ["--scale", "17"], ["--scale", "2x"], ["--scale", "-1"],
            ["--scale", "99999999999999999999"], ["--terminal=yes"], ["--terminal", "--terminal"],
            ["--record"], ["--record", "a.png", "--frames", "0"], ["--record", "a.png", "--frames", "1e3"],
            ["--record", "a.png", "--frames", ""], ["--record", "a.bmp"], ["--record", "noextension"],
            ["--record", "dir.png/a"], ["--frames", "10"], ["--frame", "3"],
            ["--screenshot", "a.gif"], ["--screenshot", "a.png", "--frame", "x"],
            ["--record", "a.png", "--screenshot", "b.png"], ["--record", "a.png", "--scale", "2"],
            ["--screenshot", "a.png", "--terminal"], ["--terminal", "--integer-scale"],
            ["--record", "a.png", "--frame", "2"], ["--screenshot", "a.png", "--frames", "2"],
        ]
        for args in cases:
            with self.subTest(args=args):
                status, out, err = harness.run(args, harness.environment())
                self.assertEqual(status, 2)
                self.assertEqual(out, "")
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertTrue(err.startswith("octa: "), err)

    def test_no_display_and_no_terminal_is_one_line_naming_record(self):
        status, out, err = harness.run([], harness.environment())
        self.assertNotEqual(status, 0)
        self.assertEqual(out, "")
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn("--record", err)

    def test_terminal_mode_needs_a_terminal(self):
        status, out, err = harness.run(["--terminal"], harness.environment())
        self.assertEqual(status, 1)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn("--record", err)

    def test_an_unreachable_display_counts_as_none(self):
        status, out, err = harness.run([], harness.environment(display=":4095"))
        self.assertNotEqual(status, 0)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn("--record", err)


if __name__ == "__main__":
    harness.OCTA = sys.argv.pop(1)
    unittest.main()
