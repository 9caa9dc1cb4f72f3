"""octa's command line: --help, usage errors and the case of no display."""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import harness


class CommandLine(unittest.TestCase):
    def test_help_lists_every_option_on_one_line(self):
        status, out, err = harness.run(["--help"], harness.environment())
        self.assertEqual(status, 0)
        self.assertEqual(err, "")
        for option in ["--record FILE", "--frames N", "--fps N", "--screenshot FILE", "--frame N", "--trace FILE",
                       "--terminal", "--scale N", "--integer-scale", "--help", "--version"]:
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
            ["--screenshot", "a.png", "--frame", "4294967296"], ["-"],
            ["--trace"], ["--trace", ""], ["--trace", "-", "--frames", "0"], ["--trace", "-", "--frame", "1"],
            ["--trace", "-", "--record", "a.png"], ["--screenshot", "a.png", "--trace", "-"],
            ["--trace", "-", "--terminal"], ["--trace", "-", "--scale", "2"],
        ]
        for args in cases:
            with self.subTest(args=args):
                status, out, err = harness.run(args, harness.environment())
                self.assertEqual(status, 2)
                self.assertEqual(out, "")
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertTrue(err.startswith("octa: "), err)

    def test_a_stray_word_is_an_unexpected_argument(self):
        cases = [(["foo"], "unexpected argument 'foo'"), (["--terminal", "extra"], "unexpected argument 'extra'"),
                 (["-"], "unexpected argument '-'"), ([""], "unexpected argument ''"),
                 (["--record", "a.png", "b.png"], "unexpected argument 'b.png'"),
                 (["-x"], "unknown option '-x'"), (["--bogus"], "unknown option '--bogus'"),
                 (["--bogus=3"], "unknown option '--bogus=3'")]
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = harness.run(args, harness.environment())
                self.assertEqual((status, out), (2, ""))
                self.assertEqual(err, "octa: %s (see octa --help)\n" % message)

    def test_an_option_where_a_file_name_should_be_is_a_missing_file_name(self):
        cases = [["--screenshot", "--frame", "3"], ["--record", "--frames", "10"], ["--trace", "--terminal"],
                 ["--record", "--bogus"], ["--frames", "2", "--record", "--"]]
        for args in cases:
            with self.subTest(args=args):
                option, value = [(a, b) for a, b in zip(args, args[1:]) if a in ("--screenshot", "--record",
                                                                                   "--trace")][0]
                self.assertEqual(harness.run(args, harness.environment()),
                                 (2, "", "octa: %s needs a file name; '%s' is an option (see octa --help)\n" %
                                  (option, value)))

    def test_a_double_dash_ends_the_options(self):
        # What comes after it is no option; octa takes no other words.
        no_options = harness.run([], harness.environment())
        self.assertEqual(no_options[0], 1)
        help_text = harness.run(["--help"], harness.environment())
        cases = [(["--"], no_options), (["--help", "--"], help_text), (["--", "--help"], "'--help'"),
                 (["--", "--"], "'--'"), (["--record", "a.png", "--", "b"], "'b'")]
        for args, expected in cases:
            with self.subTest(args=args):
                if isinstance(expected, str):
                    expected = (2, "", "octa: unexpected argument %s (see octa --help)\n" % expected)
                self.assertEqual(harness.run(args, harness.environment()), expected)

    def test_control_characters_in_messages_are_quoted(self):
        # Every error stays one line and sends nothing a terminal would act on.
        cases = [(["--record", "a\nb.bmp"], "a\\nb.bmp"),
                 (["--record", "/missing\x1b[2J/a.png"], "/missing\\x1b[2J/a.png"),
                 (["--screenshot", "x\ty.gif"], "x\\ty.gif"), (["foo\rbar"], "foo\\rbar"),
                 (["--frames\x07"], "--frames\\x07"), (["--scale", "\x9b2J"], "\\x9b2J"),
                 (["--record", "caf\u00e9\u0085.bmp"], "caf\u00e9\\xc2\\x85.bmp")]
        for args, shown in cases:
            with self.subTest(args=args):
                p = subprocess.run([harness.OCTA] + [a.encode("utf-8", "surrogateescape") if "\x9b" not in a
                                                     else a.encode("latin-1") for a in args],
                                   env=harness.environment(), stdin=subprocess.DEVNULL, capture_output=True,
                                   timeout=60)
                self.assertEqual(p.returncode, 2)
                err = p.stderr.decode("utf-8", "replace")
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertTrue(err.endswith("\n"))
                self.assertFalse(any(ord(c) < 32 or 0x7f <= ord(c) < 0xa0 for c in err[:-1]), repr(err))
                self.assertIn(shown, err)

    def test_a_failed_write_of_help_or_of_an_error_is_status_1(self):
        def closed():
            os.close(1)

        # (arguments, standard output, standard error, what runs before octa)
        cases = [(["--help"], "/dev/full", None, None), (["--help"], None, None, closed),
                 (["--version"], "/dev/full", None, None),
                 (["--bogus"], None, "/dev/full", None), (["--record", "/missing/a.png"], None, "/dev/full", None)]
        for args, out, err, before in cases:
            with self.subTest(args=args, stdout=out, stderr=err, before=before):
                files = [open(name, "w") if name else subprocess.DEVNULL for name in (out, err)]
                try:
                    p = subprocess.run([harness.OCTA] + args, env=harness.environment(), stdin=subprocess.DEVNULL,
                                       stdout=files[0], stderr=files[1], preexec_fn=before, timeout=60,
                                       start_new_session=True)
                finally:
                    for f in files:
                        if f is not subprocess.DEVNULL:
                            f.close()
                self.assertEqual(p.returncode, 1)

    def test_an_error_of_status_1_is_still_written_when_standard_error_is_full(self):
        # With no display and no terminal, and with --terminal and no
        # terminal, the error's own status is 1, so the status alone cannot
        # tell a message written from one never tried. strace watches the
        # system calls: the one line goes to standard error and fails there
        # (ENOSPC), and nothing else to standard output or error.
        for args in ([], ["--terminal"]):
            with self.subTest(args=args), tempfile.TemporaryDirectory(prefix="octa-cli-") as work:
                calls = os.path.join(work, "writes")
                # In the address sanitizer's build, its leak check cannot run
                # under a tracer; the rest of the sanitizer does.
                env = harness.environment()
                if "ASAN_OPTIONS" in env:
                    env["ASAN_OPTIONS"] += ":detect_leaks=0"
                with open("/dev/full", "w") as full:
                    p = subprocess.run(["strace", "-f", "-qq", "-e", "trace=write,writev", "-e", "signal=none",
                                        "-o", calls, harness.OCTA] + args, env=env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=full,
                                       timeout=60, start_new_session=True)
                # The writes to standard output and error (a sanitizer's
                # runtime writes to descriptors of its own).
                with open(calls) as f:
                    writes = [line.split(None, 1)[1] if line[0].isdigit() else line for line in f.read().splitlines()]
                writes = [w for w in writes if re.match(r"writev?\([12],", w)]
                self.assertEqual(p.returncode, 1)
                self.assertEqual(len(writes), 1, writes)
                self.assertRegex(writes[0], r'^writev?\(2, .*"octa: .*\) = -1 ENOSPC')

    def test_output_into_a_pipe_whose_reader_has_gone_ends_as_sigpipe_would(self):
        # As any program in a pipeline: killed by SIGPIPE, and no message.
        for args in (["--help"], ["--version"], ["--trace", "-", "--frames", "1000"]):
            with self.subTest(args=args):
                read, write = os.pipe()
                os.close(read)
                try:
                    p = subprocess.run([harness.OCTA] + args, env=harness.environment(), stdin=subprocess.DEVNULL,
                                       stdout=write, stderr=subprocess.PIPE, timeout=60)
                finally:
                    os.close(write)
                self.assertEqual((p.returncode, p.stderr), (-signal.SIGPIPE, b""))

    def test_one_signal_ends_a_trace_blocked_on_a_reader_that_stopped_reading(self):
        read, write = os.pipe()
        p = subprocess.Popen([harness.OCTA, "--trace", "-", "--frames", "100000"], env=harness.environment(),
                             stdin=subprocess.DEVNULL, stdout=write, stderr=subprocess.PIPE)
        self.addCleanup(lambda: p.poll() is None and p.kill())
        os.close(write)
        try:
            os.read(read, 4096)  # it has started; the pipe then fills up
            time.sleep(0.5)
            p.send_signal(signal.SIGTERM)
            _, err = p.communicate(timeout=20)
        finally:
            os.close(read)
        self.assertEqual((p.returncode, err), (-signal.SIGTERM, b""))

    def test_no_display_and_a_missing_wayland_socket_is_only_our_line(self):
        runtime = tempfile.mkdtemp()
        self.addCleanup(os.rmdir, runtime)
        cases = [({"WAYLAND_DISPLAY": "wayland-9"}, "no display"),
                 ({"WAYLAND_DISPLAY": "wayland-9", "XDG_RUNTIME_DIR": runtime}, "no display"),
                 ({"WAYLAND_DISPLAY": os.path.join(runtime, "no-socket")}, "no display"),
                 ({"WAYLAND_DISPLAY": "wayland-9", "DISPLAY": ":4095"}, "cannot open display :4095")]
        for extra, said in cases:
            with self.subTest(env=extra):
                env = harness.environment(**extra)
                if "XDG_RUNTIME_DIR" not in extra:
                    env.pop("XDG_RUNTIME_DIR", None)
                status, out, err = harness.run([], env)
                self.assertEqual((status, out), (1, ""))
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertTrue(err.startswith("octa: " + said), err)

    def test_trace_to_standard_output_holds_each_pass_and_the_calls_behind_it(self):
        status, out, err = harness.run(["--trace", "-", "--frames", "2"], harness.environment())
        self.assertEqual((status, err), (0, ""))
        lines = out.splitlines()
        self.assertEqual([l for l in lines if l.startswith("pass ")], ["pass 0", "pass 1"])
        self.assertEqual([l for l in lines if l.startswith("key ")], ["key    none pending", "key    pending"])
        self.assertEqual(len([l for l in lines if l.startswith("retrace ")]), 2)
        # Every pass builds the eight faces, one square root each, and
        # fills those turned towards the viewer.
        self.assertEqual(len([l for l in lines if l.startswith("sqrt ")]), 16)
        faces = [l for l in lines if l.startswith("face ")]
        self.assertTrue(2 <= len(faces) <= 8, faces)
        self.assertTrue(all(l.startswith("#") for l in lines[:3]))
        # The status reads say what their bits mean: 3 the retrace, 0 no display.
        reads = {}
        for l in lines:
            if l.startswith("in     3da "):
                value = int(l.split()[2], 16)
                reads[value] = l.rsplit(": ", 1)[1]
        self.assertEqual(reads, {0x00: "display", 0x01: "blanking", 0x09: "retrace"})

    def test_a_trace_that_cannot_be_written_leaves_nothing(self):
        with tempfile.TemporaryDirectory() as d:
            status, out, err = harness.run(["--trace", os.path.join(d, "no", "such.txt")], harness.environment())
            self.assertEqual(status, 2)
            self.assertEqual(len(err.splitlines()), 1, err)
            status, out, err = harness.run(["--trace", d], harness.environment())
            self.assertEqual(status, 2)
            self.assertIn("directory", err)
            path = os.path.join(d, "t.txt")
            status, out, err = harness.run(["--trace", path], harness.environment())
            self.assertEqual((status, out, err), (0, "", ""))
            self.assertEqual(os.listdir(d), ["t.txt"])
            with open(path) as f:
                self.assertEqual(f.read().count("\npass "), 1)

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

    def test_an_unreachable_display_is_named(self):
        self.assertEqual(harness.run([], harness.environment(display=":4095")),
                         (1, "", "octa: cannot open display :4095, and standard output is no terminal; "
                                 "octa --record FILE writes the demo to a file instead\n"))


if __name__ == "__main__":
    harness.OCTA = sys.argv.pop(1)
    unittest.main()
