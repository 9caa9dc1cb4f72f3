"""Where octa's output goes when it is not a new file of its own: through a
descriptor its caller opened (/dev/stdout, /dev/fd/N), at that descriptor's
offset, as `cat` writes it; over an existing file, swapped in one step; by
way of TMPDIR, which is named when it fails; and what a file can't take,
said with numbers that read apart."""
import atexit
import errno
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import harness

PASS_BYTES = {}  # passes -> the trace, as a pipe gets it


def trace(passes):
    """The trace of `passes` passes through a pipe."""
    if passes not in PASS_BYTES:
        p = subprocess.run([harness.OCTA, "--trace", "-", "--frames", str(passes)], env=harness.environment(),
                           stdin=subprocess.DEVNULL, capture_output=True, check=True, timeout=60)
        PASS_BYTES[passes] = p.stdout
    return PASS_BYTES[passes]


def least_trace_bytes(passes):
    """The least a trace takes as the manual page counts it: its header, 1.4 MB
    for the first pass and 360 kB for each after it."""
    header = trace(1).index(b"pass 0\n")
    return header + 1400000 + 360000 * (passes - 1)


def file_size_limit(limit):
    """For preexec_fn: the file size limit (ulimit -f) of `limit` bytes."""
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))


def octa(args, env=None, limit=None, **streams):
    """octa without a terminal, its standard output and error captured unless
    `streams` gives them: (status, stdout, stderr)."""
    streams.setdefault("stdin", subprocess.DEVNULL)
    streams.setdefault("stdout", subprocess.PIPE)
    p = subprocess.run([harness.OCTA] + list(args), env=env or harness.environment(), stderr=subprocess.PIPE,
                       timeout=60, start_new_session=True, preexec_fn=limit and file_size_limit(limit), **streams)
    return p.returncode, p.stdout or b"", p.stderr.decode()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(subprocess.run, ["rm", "-rf", self.dir])

    def path(self, name):
        return os.path.join(self.dir, name)

    def mounted(self, options):
        """A fresh tmpfs mounted with `options`, where mounting is allowed."""
        mount = tempfile.mkdtemp()
        self.addCleanup(os.rmdir, mount)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", mount],
                          capture_output=True).returncode != 0:
            self.skipTest("can't mount a file system here")
        self.addCleanup(subprocess.run, ["umount", mount])
        return mount


class ThroughTheCallersDescriptor(Folder):
    """A name for a descriptor octa was started with is written through it:
    the shell's `{ echo header; octa --trace /dev/stdout; echo footer; } > f`
    keeps all three, as with `cat`."""

    def test_what_the_caller_writes_before_and_after_stays_around_the_trace(self):
        os.symlink("/dev/stdout", self.path("link"))
        group = '{ echo header; "$OCTA" --trace "$1" --frames 1; echo footer; }'
        # (name given to octa, how the group's output goes to the file, whether the old contents stay)
        cases = [(name, '> "$2"', False) for name in ["/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "-"]] + \
                [(name, '>> "$2"', True) for name in ["/dev/stdout", "/dev/fd/1", self.path("link")]] + \
                [("/dev/fd/3", '3>> "$2" >&3', True), ("/dev/stderr", '2> "$2"', False)]
        for name, redirection, kept in cases:
            with self.subTest(name=name, redirection=redirection):
                if name == "/dev/stderr":
                    script = '{ echo header >&2; "$OCTA" --trace "$1" --frames 1; echo footer >&2; } ' + redirection
                else:
                    script = group + " " + redirection
                out = self.path("f")
                write(out, b"old\n")
                before = os.stat(out)
                p = subprocess.run(["sh", "-c", script, "sh", name, out], env=harness.environment(OCTA=harness.OCTA),
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))
                self.assertEqual(read(out), (b"old\n" if kept else b"") + b"header\n" + trace(1) + b"footer\n")
                after = os.stat(out)
                self.assertEqual((after.st_dev, after.st_ino), (before.st_dev, before.st_ino))
                self.assertEqual(sorted(os.listdir(self.dir)), ["f", "link"])

    def test_a_screenshot_through_a_link_to_standard_output_is_the_named_screenshot(self):
        # The format goes by the name: a link of that name to /dev/stdout.
        os.symlink("/dev/stdout", self.path("link.png"))
        self.assertEqual(octa(["--screenshot", self.path("named.png"), "--frame", "7"])[0], 0)
        with open(self.path("out"), "wb") as f:
            f.write(b"header\n")
            f.flush()
            self.assertEqual(octa(["--screenshot", self.path("link.png"), "--frame", "7"], stdout=f), (0, b"", ""))
        self.assertEqual(read(self.path("out")), b"header\n" + read(self.path("named.png")))

    def test_written_at_the_descriptors_offset_over_what_is_there_and_the_offset_moves_on(self):
        size, at = 3000000, 1000
        write(self.path("f"), b"x" * size)
        for name in ["/dev/stdout", "-"]:
            with self.subTest(name=name):
                fd = os.open(self.path("f"), os.O_RDWR)
                self.addCleanup(os.close, fd)
                os.lseek(fd, at, os.SEEK_SET)
                self.assertEqual(octa(["--trace", name, "--frames", "1"], stdout=fd), (0, b"", ""))
                t = trace(1)
                self.assertEqual(os.lseek(fd, 0, os.SEEK_CUR), at + len(t))
                self.assertEqual(read(self.path("f")), b"x" * at + t + b"x" * (size - at - len(t)))

    def test_a_descriptor_not_open_for_writing_is_refused(self):
        write(self.path("in"), b"old")
        cases = [("/dev/fd/7", subprocess.DEVNULL, "Bad file descriptor"),
                 ("/proc/self/fd/9", subprocess.DEVNULL, "Bad file descriptor"),
                 ("/dev/stdin", open(self.path("in"), "rb"), "it is open for reading only")]
        for name, stdin, why in cases:
            with self.subTest(name=name):
                self.assertEqual(octa(["--trace", name, "--frames", "1"], stdin=stdin),
                                 (2, b"", "octa: cannot write %s: %s\n" % (name, why)))
                if stdin != subprocess.DEVNULL:
                    stdin.close()
        self.assertEqual(read(self.path("in")), b"old")
        self.assertEqual(os.listdir(self.dir), ["in"])

    def test_a_failure_or_a_signal_leaves_what_was_written_as_in_a_pipe(self):
        # Nothing written through the caller's descriptor can be taken back:
        # the file keeps what went out, and octa says why it stopped.
        os.symlink("/dev/fd/1", self.path("out.gif"))
        self.assertEqual(octa(["--record", self.path("whole.gif"), "--frames", "20"])[0], 0)
        whole = read(self.path("whole.gif"))
        limit = 10000
        self.assertGreater(len(whole), limit)
        with open(self.path("cut.gif"), "wb") as f:
            self.assertEqual(octa(["--record", self.path("out.gif"), "--frames", "20"], limit=limit, stdout=f),
                             (2, b"", "octa: cannot write %s: File too large\n" % self.path("out.gif")))
        self.assertEqual(read(self.path("cut.gif")), whole[:limit])

        with open(self.path("stopped.gif"), "wb") as f:
            p = subprocess.Popen([harness.OCTA, "--record", self.path("out.gif"), "--frames", "100000"],
                                 env=harness.environment(), stdin=subprocess.DEVNULL, stdout=f,
                                 stderr=subprocess.PIPE)
        self.addCleanup(lambda: p.poll() is None and p.kill())
        deadline = time.time() + 30
        while os.path.getsize(self.path("stopped.gif")) < 100000 and time.time() < deadline:
            time.sleep(0.01)
        p.send_signal(signal.SIGTERM)
        _, err = p.communicate(timeout=30)
        self.assertEqual((p.returncode, err), (-signal.SIGTERM, b""))
        stopped = read(self.path("stopped.gif"))
        self.assertGreaterEqual(len(stopped), 100000)
        self.assertEqual(stopped[:len(whole) - 1000], whole[:len(whole) - 1000])  # before the last frame's delay

    def test_a_trace_past_the_file_size_limit_is_refused_before_anything_is_written(self):
        # Counted from where the descriptor writes: its offset, or with
        # O_APPEND the end of what is there.
        limit = 1500 * 1024
        # (bytes already there, open for appending, passes, name, the end of the message or None: written)
        cases = [(0, False, 2, "-", "2 passes takes at least 1.8 MB, more than the file size limit (ulimit -f) of "
                  "1.5 MB"),
                 (0, False, 2, "/dev/stdout", "2 passes takes at least 1.8 MB, more than the file size limit "
                  "(ulimit -f) of 1.5 MB"),
                 (7, False, 2, "/dev/fd/1", "2 passes takes at least 1.8 MB, more than the file size limit "
                  "(ulimit -f) of 1.5 MB leaves after the 7 bytes before it"),
                 (200000, False, 1, "-", "1 pass takes at least 1.4 MB, more than the file size limit (ulimit -f) of "
                  "1.5 MB leaves after the 200.0 kB before it"),
                 (200000, True, 1, "/dev/stdout", "1 pass takes at least 1.4 MB, more than the file size limit "
                  "(ulimit -f) of 1.5 MB leaves after the 200.0 kB before it"),
                 (0, False, 1, "-", None),
                 (100000, True, 1, "-", None)]
        for there, append, passes, name, said in cases:
            with self.subTest(there=there, append=append, name=name):
                write(self.path("f"), b"y" * there)
                fd = os.open(self.path("f"), os.O_WRONLY | (os.O_APPEND if append else 0))
                self.addCleanup(os.close, fd)
                if not append:
                    os.lseek(fd, there, os.SEEK_SET)
                status, _, err = octa(["--trace", name, "--frames", str(passes)], limit=limit, stdout=fd)
                if said is None:
                    self.assertEqual((status, err), (0, ""))
                    self.assertEqual(read(self.path("f")), b"y" * there + trace(passes))
                else:
                    shown = "standard output" if name == "-" else name
                    self.assertEqual((status, err), (2, "octa: cannot write %s: a trace of %s\n" % (shown, said)))
                    self.assertEqual(read(self.path("f")), b"y" * there)


class Replacing(Folder):
    """An existing file is replaced in one step: at no moment is its name
    without a file."""

    def test_an_existing_file_is_never_missing_while_it_is_replaced(self):
        log, name = self.path("calls"), self.path("d.png")
        outputs = [["--screenshot", name], ["--record", name, "--frames", "2"], ["--trace", name, "--frames", "1"]]
        for unnamed in [True, False]:
            for args in outputs:
                with self.subTest(unnamed=unnamed, output=args[0]):
                    write(name, b"old")
                    env = harness.environment(LD_PRELOAD=FILE_CALLS, FILE_CALLS_LOG=log, FILE_CALLS_WATCH=name)
                    if not unnamed:
                        env["FILE_CALLS_NO_TMPFILE"] = "1"
                    self.assertEqual(octa(args, env), (0, b"", ""))
                    calls = read(log).decode().splitlines()
                    os.unlink(log)
                    self.assertEqual([c for c in calls if c.startswith("missing")], [], calls)
                    naming = [c for c in calls if not c.startswith("fsync")]
                    self.assertRegex(naming[-1], r"^rename \.octa-[a-z0-9]{8} d\.png$", calls)
                    self.assertNotEqual(read(name), b"old")
                    self.assertEqual(os.listdir(self.dir), ["d.png"])


class TemporaryFolder(Folder):
    """A file whose folder takes no new file gets its new contents made whole
    in TMPDIR first; when TMPDIR can't have them, the message says TMPDIR."""

    def setUp(self):
        super().setUp()
        if os.geteuid() == 0:
            # Root may write any folder: a file with a second name (written
            # in place) on a file system with no inode left for a new one.
            folder = self.mounted("size=8m,nr_inodes=3")
            write(os.path.join(folder, "t.png"), b"old")
            os.link(os.path.join(folder, "t.png"), os.path.join(folder, "other"))
            self.names = ["other", "t.png"]
        else:
            folder = self.path("ro")
            os.mkdir(folder)
            write(os.path.join(folder, "t.png"), b"old")
            os.chmod(folder, 0o555)
            self.addCleanup(os.chmod, folder, 0o755)
            self.names = ["t.png"]
        self.folder, self.target = folder, os.path.join(folder, "t.png")

    def assertUntouched(self):
        self.assertEqual(read(self.target), b"old")
        self.assertEqual(sorted(os.listdir(self.folder)), self.names)

    def test_a_missing_or_unusable_TMPDIR_is_named(self):
        write(self.path("plain"), b"")
        unusable = self.path("unusable")
        os.mkdir(unusable)
        if os.geteuid() == 0:
            if subprocess.run(["mount", "-t", "tmpfs", "-o", "ro", "tmpfs", unusable],
                              capture_output=True).returncode != 0:
                self.skipTest("can't mount a file system here")
            self.addCleanup(subprocess.run, ["umount", unusable])
            unusable_error = errno.EROFS
        else:
            os.chmod(unusable, 0o555)
            unusable_error = errno.EACCES
        cases = [(self.path("missing"), errno.ENOENT), (self.path("plain"), errno.ENOTDIR),
                 (unusable, unusable_error)]
        for tmpdir, number in cases:
            for args in [["--trace", self.target, "--frames", "1"], ["--screenshot", self.target]]:
                with self.subTest(tmpdir=os.path.basename(tmpdir), output=args[0]):
                    status, out, err = octa(args, harness.environment(TMPDIR=tmpdir))
                    self.assertEqual((status, out), (2, b""))
                    self.assertEqual(err, "octa: cannot write %s: its new contents can't be made in TMPDIR (%s): %s\n"
                                     % (self.target, tmpdir, os.strerror(number)))
                    self.assertUntouched()

    def test_a_full_TMPDIR_is_named_with_its_own_free_space(self):
        # The free space is what is left at that moment: 1 MB, less what
        # else is there (a sanitizer's runtime keeps a file in TMPDIR).
        tmpdir = self.mounted("size=1m")
        status, _, err = octa(["--trace", self.target, "--frames", "1"], harness.environment(TMPDIR=tmpdir))
        said = re.fullmatch(r"octa: cannot write %s: a trace of 1 pass takes at least 1\.4 MB, and TMPDIR \(%s\), "
                            r"where its new contents are made first, has ([0-9.]+) (kB|MB) free\n"
                            % (re.escape(self.target), re.escape(tmpdir)), err)
        self.assertEqual(status, 2)
        self.assertIsNotNone(said, err)
        self.assertLessEqual(float(said.group(1)) * UNITS[said.group(2)], 1048576 * 1.0001)
        self.assertUntouched()
        tmpdir = self.mounted("size=64k")
        status, _, err = octa(["--record", self.target, "--frames", "100"], harness.environment(TMPDIR=tmpdir))
        self.assertEqual((status, err), (2, "octa: cannot write %s: its new contents can't be written in TMPDIR "
                                            "(%s): No space left on device\n" % (self.target, tmpdir)))
        self.assertUntouched()
        self.assertEqual(os.listdir(tmpdir), [])


SIZE = re.compile(r"takes at least ([0-9.]+) (\w+), (?:and its file system has|more than the file size limit "
                  r"\(ulimit -f\) of) ([0-9.]+) (\w+)")
UNITS = {"bytes": 1, "kB": 1e3, "MB": 1e6, "GB": 1e9}


class Sizes(Folder):
    """What a trace needs and what its file has are said with the digits
    that tell them apart, each the true size as far as its digits go."""

    def assertReadApart(self, err, needs, has):
        found = SIZE.search(err)
        self.assertIsNotNone(found, err)
        for text, unit, truth in [(found.group(1), found.group(2), needs), (found.group(3), found.group(4), has)]:
            digits = len(text.split(".")[1]) if "." in text else 0
            self.assertLessEqual(abs(float(text) * UNITS[unit] - truth), UNITS[unit] * 0.5 * 10 ** -digits, err)
        self.assertGreater(float(found.group(1)) * UNITS[found.group(2)], float(found.group(3)) * UNITS[found.group(4)],
                           err)

    def test_a_size_limit_just_below_the_trace(self):
        # 2,070 kB (ulimit -f 2070) against the least of 3 passes, about
        # 600 bytes more: four digits past the point.
        least = least_trace_bytes(3)
        for limit in [2070 * 1024, 1500 * 1024, least - 1]:
            with self.subTest(limit=limit):
                self.assertLess(limit, least)
                status, _, err = octa(["--trace", self.path("t.txt"), "--frames", "3"], limit=limit)
                self.assertEqual(status, 2)
                self.assertReadApart(err, least, limit)
                self.assertEqual(os.listdir(self.dir), [])

    def test_a_file_system_just_too_small(self):
        least = least_trace_bytes(3)
        # sizes in 4 kB pages: the 2 MB, then just below the least
        for size in ["2m", str((least // 4096) * 4096)]:
            with self.subTest(size=size):
                mount = self.mounted("size=" + size)
                free = os.statvfs(mount)
                free = (free.f_bfree if os.geteuid() == 0 else free.f_bavail) * free.f_frsize
                status, _, err = octa(["--trace", os.path.join(mount, "t.txt"), "--frames", "3"])
                self.assertEqual(status, 2)
                self.assertReadApart(err, least, free)
                if size == "2m":
                    self.assertIn("takes at least 2.12 MB, and its file system has 2.10 MB free", err)
                self.assertEqual(os.listdir(mount), [])


if __name__ == "__main__":
    harness.OCTA = sys.argv.pop(1)
    # LD_PRELOAD splits its list at spaces: a copy where the path has none.
    calls = tempfile.mkdtemp()
    FILE_CALLS = shutil.copy(sys.argv.pop(1), calls)
    atexit.register(shutil.rmtree, calls, True)
    unittest.main()
