"""octa --record and --screenshot: the files decode, with Pillow, to the
adapter model's frames in order with the right delays; failures leave no
file behind."""
import atexit
import os
import resource
import socket
import stat
import threading
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

import harness

FRAME_SECONDS = 800 * 449 / 25175000  # a display frame: 800 x 449 dots at 25.175 MHz
model_frames, rgb = harness.model_frames, harness.rgb


def decoded_frames(path):
    """[(rgb bytes, duration in ms)] of every frame of an animation."""
    out = []
    with Image.open(path) as im:
        for n in range(im.n_frames):
            im.seek(n)
            out.append((im.convert("RGB").tobytes(), im.info.get("duration")))
    return out


class Recording(harness.InFolder, unittest.TestCase):
    def octa(self, *args):
        return harness.run(list(args), harness.environment())

    def assertNothingLeft(self):
        self.assertEqual(os.listdir(self.dir.name), [])

    def test_animated_png_holds_every_frame_at_70_hz(self):
        count = 24
        self.assertEqual(self.octa("--record", self.path("a.png"), "--frames", str(count)), (0, "", ""))
        frames = decoded_frames(self.path("a.png"))
        expected = model_frames(count)
        self.assertEqual(len(frames), count)
        for n, ((pixels, duration), model) in enumerate(zip(frames, expected)):
            self.assertEqual(pixels, rgb(model), "frame %d" % n)
            self.assertAlmostEqual(duration, FRAME_SECONDS * 1000, places=6)
        with Image.open(self.path("a.png")) as im:
            self.assertEqual(im.info.get("loop"), 0)
        self.assertEqual(os.listdir(self.dir.name), ["a.png"])

    def test_gif_keeps_every_second_frame_with_delays_adding_up(self):
        for count in [1, 2, 7, 10]:
            with self.subTest(frames=count):
                name = self.path("a%d.gif" % count)
                self.assertEqual(self.octa("--record", name, "--frames", str(count)), (0, "", ""))
                frames = decoded_frames(name)
                expected = model_frames(count)
                kept = list(range(0, count, 2))
                if count > 1 and count % 2:
                    kept.pop()  # a last odd frame is folded into the one before
                self.assertEqual(len(frames), len(kept))
                for (pixels, _), n in zip(frames, kept):
                    self.assertEqual(pixels, rgb(expected[n]), "frame %d" % n)
                delays = [duration for _, duration in frames]
                self.assertTrue(all(d >= 20 for d in delays) or count == 1, delays)
                self.assertEqual(sum(delays), 10 * round(count * FRAME_SECONDS * 100))
                elapsed = 0
                for d, n in zip(delays, kept):  # never off the true time by more than 1/200 s
                    self.assertLessEqual(abs(elapsed - n * FRAME_SECONDS * 1000), 5)
                    elapsed += d

    def test_whole_cycle_by_default(self):
        self.assertEqual(self.octa("--record", self.path("cycle.gif"))[0], 0)
        with Image.open(self.path("cycle.gif")) as im:
            self.assertEqual(im.n_frames, 180)

    def test_screenshot_is_the_models_frame_in_indexed_colour(self):
        expected = model_frames(4)
        for n in [0, 1, 3]:
            with self.subTest(frame=n):
                name = self.path("s%d.png" % n)
                self.assertEqual(self.octa("--screenshot", name, "--frame", str(n)), (0, "", ""))
                with Image.open(name) as im:
                    self.assertEqual((im.mode, im.size), ("P", (320, 200)))
                    self.assertEqual(im.tobytes(), expected[n][0])
                    self.assertEqual(bytes(im.getpalette()[:768]), expected[n][1])

    def test_a_screenshot_of_any_pass_is_the_picture_drawing_every_pass_gives(self):
        # Passes across the ends of the first cycles of 360, against the model
        # drawing every pass up to them; then the last passes there are, against
        # the pass as far into its cycle.
        drawn = [359, 360, 361, 719, 720, 1000, 1081]
        expected = dict(zip(drawn, model_frames(max(drawn) + 1, drawn)))
        for n in [999999, 4294967294, 4294967295]:
            expected[n] = model_frames(360, [n % 360])[0]
        for n, (indices, palette) in sorted(expected.items()):
            with self.subTest(frame=n):
                name = self.path("late.png")
                self.assertEqual(self.octa("--screenshot", name, "--frame", str(n)), (0, "", ""))
                with Image.open(name) as im:
                    self.assertEqual(im.tobytes(), indices)
                    self.assertEqual(bytes(im.getpalette()[:768]), palette)

    def test_failures_leave_nothing_behind(self):
        cases = [
            ["--record", self.path("missing/a.png")],
            ["--record", self.path("missing/a.gif")],
            ["--screenshot", self.path("missing/s.png")],
            ["--record", self.path("a.bmp")],
            ["--record", self.path("a.png"), "--frames", "-3"],
            ["--screenshot", self.path("s.png"), "--frame", "x"],
            ["--record", self.dir.name + "/"],
        ]
        for args in cases:
            with self.subTest(args=args):
                status, out, err = self.octa(*args)
                self.assertEqual(status, 2)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertNothingLeft()

    def test_a_directory_in_the_way_is_not_replaced(self):
        os.mkdir(self.path("d.png"))
        status, _, err = self.octa("--record", self.path("d.png"), "--frames", "2")
        self.assertEqual(status, 2)
        self.assertEqual(os.listdir(self.dir.name), ["d.png"])
        self.assertEqual(os.listdir(self.path("d.png")), [])

    def test_links_are_followed(self):
        os.mkdir(self.path("real"))
        with open(self.path("real/shot.png"), "wb") as f:
            f.write(b"old")
        os.symlink("real/shot.png", self.path("link.png"))
        self.assertEqual(self.octa("--screenshot", self.path("link.png"))[0], 0)
        self.assertTrue(os.path.islink(self.path("link.png")))
        with Image.open(self.path("real/shot.png")) as im:
            self.assertEqual(im.size, (320, 200))
        self.assertEqual(sorted(os.listdir(self.path("real"))), ["shot.png"])

    def small_file_system(self, size):
        """A tmpfs of `size`, where mounting is allowed."""
        mount = tempfile.mkdtemp()
        self.addCleanup(os.rmdir, mount)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", mount],
                          capture_output=True).returncode != 0:
            self.skipTest("can't mount a small file system here")
        self.addCleanup(subprocess.run, ["umount", mount])
        return mount

    def test_a_full_disk_leaves_nothing(self):
        mount = self.small_file_system("16k")
        status, _, err = harness.run(["--record", os.path.join(mount, "big.png")], harness.environment())
        self.assertEqual(status, 2)
        self.assertIn("No space left", err)
        self.assertEqual(os.listdir(mount), [])

    def test_a_trace_that_cannot_fit_is_refused_before_it_starts(self):
        # The first pass of the trace takes 1.4 MB, each after it over
        # 360 kB: 10 passes don't fit in 2 MB, nor one past a file size
        # limit of 1 MB. Nothing is written.
        mount = self.small_file_system("2m")

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, resource.RLIM_INFINITY))

        cases = [(os.path.join(mount, "t.txt"), None, 10, "10 passes takes at least 4.6 MB, and its file system has "
                  "2.1 MB free"),
                 (self.path("t.txt"), limited, 10, "10 passes takes at least 4.6 MB, more than the file size limit "
                  "(ulimit -f) of 1.0 MB"),
                 (self.path("t.txt"), limited, 1, "1 pass takes at least 1.4 MB, more than the file size limit "
                  "(ulimit -f) of 1.0 MB")]
        for path, before, frames, said in cases:
            with self.subTest(said=said):
                p = subprocess.run([harness.OCTA, "--trace", path, "--frames", str(frames)],
                                   env=harness.environment(), stdin=subprocess.DEVNULL, capture_output=True,
                                   timeout=60, preexec_fn=before)
                self.assertEqual((p.returncode, p.stdout), (2, b""))
                self.assertEqual(p.stderr.decode(), "octa: cannot write %s: a trace of %s\n" % (path, said))
                self.assertEqual(os.listdir(os.path.dirname(path)), [])
        # What fits is written.
        status, _, err = harness.run(["--trace", os.path.join(mount, "t.txt"), "--frames", "2"],
                                     harness.environment())
        self.assertEqual((status, err), (0, ""))

    def test_a_recording_cut_by_the_file_size_limit_says_so_and_leaves_nothing(self):
        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (100 << 10, resource.RLIM_INFINITY))

        p = subprocess.run([harness.OCTA, "--record", self.path("a.png")], env=harness.environment(),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=60, preexec_fn=limited)
        self.assertEqual((p.returncode, p.stderr.decode()),
                         (2, "octa: cannot write %s: File too large\n" % self.path("a.png")))
        self.assertNothingLeft()

    def start_recording(self, name="long.gif", ignored=()):
        """octa recording for a long time, once it has its output file open;
        the signals in `ignored` are ignored from its start."""
        def ignore():
            for number in ignored:
                signal.signal(number, signal.SIG_IGN)

        p = subprocess.Popen([harness.OCTA, "--record", self.path(name), "--frames", "100000"],
                             env=harness.environment(), stderr=subprocess.PIPE, preexec_fn=ignore)
        self.addCleanup(lambda: p.poll() is None and p.kill())
        harness.wait_for_open(p, self.dir.name)
        return p

    def test_signals_stop_a_recording_and_leave_nothing(self):
        cases = [(signal.SIGINT, 1), (signal.SIGTERM, 1), (signal.SIGTERM, 2), (signal.SIGHUP, 1),
                 (signal.SIGQUIT, 1), (signal.SIGPIPE, 1), (signal.SIGUSR1, 1), (signal.SIGUSR2, 1),
                 (signal.SIGALRM, 1), (signal.SIGVTALRM, 1), (signal.SIGPROF, 1), (signal.SIGXCPU, 1),
                 (signal.SIGIO, 1), (signal.SIGPWR, 1), (signal.SIGRTMIN, 1), (signal.SIGRTMAX, 1),
                 # Sent by another process, the fault signals are no fault of octa's.
                 (signal.SIGSEGV, 1), (signal.SIGABRT, 1), (signal.SIGFPE, 1)]
        for number, times in cases:
            with self.subTest(signal=number, times=times):
                p = self.start_recording()
                for _ in range(times):
                    p.send_signal(number)
                _, err = p.communicate(timeout=30)
                self.assertEqual(p.returncode, -number, err)
                self.assertEqual(err, b"")
                self.assertNothingLeft()

    def test_sigkill_leaves_nothing_behind(self):
        p = self.start_recording("k.png")
        harness.wait_for_output(p, self.dir.name)
        p.kill()
        p.communicate(timeout=30)
        self.assertNothingLeft()

    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        for ignored in [signal.SIGINT, signal.SIGQUIT, signal.SIGHUP, signal.SIGPIPE]:
            with self.subTest(signal=ignored):
                # Were the first signal not ignored, it would end octa, or,
                # pending with SIGTERM, be taken first (the lower number).
                p = self.start_recording(ignored=[ignored])
                p.send_signal(ignored)
                p.send_signal(signal.SIGTERM)
                p.communicate(timeout=30)
                self.assertEqual(p.returncode, -signal.SIGTERM)
                self.assertNothingLeft()


class NotFiles(harness.InFolder, unittest.TestCase):
    """Outputs that are no regular file: written straight, as the shell's
    `>` writes them, with no temporary file and no renaming."""

    def test_standard_output_by_its_names_into_a_pipe_carries_the_trace(self):
        expected = harness.run(["--trace", "-", "--frames", "2"], harness.environment())
        self.assertEqual(expected[0], 0)
        for name in ["/dev/stdout", "/proc/self/fd/1", "/dev/fd/1"]:
            with self.subTest(name=name):
                self.assertEqual(harness.run(["--trace", name, "--frames", "2"], harness.environment()), expected)

    def test_a_pipe_whose_reader_stops_ends_it_as_sigpipe_would(self):
        # octa --trace /dev/stdout --frames 1000 | head -c 1000
        p = subprocess.Popen([harness.OCTA, "--trace", "/dev/stdout", "--frames", "1000"], env=harness.environment(),
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: p.poll() is None and p.kill())
        self.assertEqual(len(p.stdout.read(1000)), 1000)
        p.stdout.close()
        _, err = p.communicate(timeout=30)
        self.assertEqual((p.returncode, err), (-signal.SIGPIPE, b""))

    def test_a_fifo_and_a_character_device_are_written_straight(self):
        expected = self.path("expected.png")
        self.assertEqual(harness.run(["--screenshot", expected, "--frame", "5"], harness.environment())[0], 0)
        with open(expected, "rb") as f:
            expected = f.read()
        os.mkfifo(self.path("fifo.png"))
        got = []

        def read():
            with open(self.path("fifo.png"), "rb") as fifo:
                got.append(fifo.read())

        reader = threading.Thread(target=read)
        reader.start()
        status = harness.run(["--screenshot", self.path("fifo.png"), "--frame", "5"], harness.environment())
        reader.join(30)
        self.assertEqual((status, got), ((0, "", ""), [expected]))
        os.symlink("/dev/null", self.path("null.png"))
        self.assertEqual(harness.run(["--screenshot", self.path("null.png")], harness.environment()), (0, "", ""))
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["expected.png", "fifo.png", "null.png"])
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("fifo.png")).st_mode))
        self.assertEqual(os.readlink(self.path("null.png")), "/dev/null")

    def test_a_socket_or_a_folder_is_refused(self):
        listening = socket.socket(socket.AF_UNIX)
        self.addCleanup(listening.close)
        listening.bind(self.path("socket.png"))
        os.mkdir(self.path("folder.png"))
        for name, why in [("socket.png", "it is a socket"), ("folder.png", "it is a directory")]:
            with self.subTest(name=name):
                status, out, err = harness.run(["--screenshot", self.path(name)], harness.environment())
                self.assertEqual((status, out, err), (2, "", "octa: cannot write %s: %s\n" % (self.path(name), why)))
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["folder.png", "socket.png"])


NOBODY = 65534


_reachable = {}


def reachable_copy(path):
    """A copy of `path` in a folder every user may enter: the build tree may
    sit under a home that only root can (CI clones into one)."""
    if path not in _reachable:
        folder = tempfile.mkdtemp(prefix="octa-shared-")
        os.chmod(folder, 0o755)
        atexit.register(shutil.rmtree, folder, True)
        _reachable[path] = shutil.copy(path, folder)
    return _reachable[path]


def as_user(user=None, umask=None):
    """What a child runs before it starts: its own umask and, when `user` is
    given (root only), that user with no other groups."""
    def setup():
        if umask is not None:
            os.umask(umask)
        if user is not None:
            os.setgroups([])
            os.setgid(user)
            os.setuid(user)
    return setup


def program_for(user, env):
    """octa and its environment as `user` runs them: copies that user can
    read of octa and of a preloaded file-call shim."""
    if user is None:
        return harness.OCTA, env
    if env and env.get("LD_PRELOAD"):
        env = dict(env, LD_PRELOAD=reachable_copy(env["LD_PRELOAD"]))
    return reachable_copy(harness.OCTA), env


def octa_as(args, env=None, umask=None, user=None):
    """octa without a terminal, with its own umask and, when root, as `user`:
    (status, stdout, stderr)."""
    program, env = program_for(user, env)
    p = subprocess.run([program] + list(args), env=env or harness.environment(), stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=60, start_new_session=True, preexec_fn=as_user(user, umask))
    return p.returncode, p.stdout.decode(), p.stderr.decode()


def is_png(path):
    with Image.open(path) as im:
        return im.format == "PNG" and im.size == (320, 200)


class Replacing(unittest.TestCase):
    """How a file is put where the target was, with unnamed files and, as on
    a file system without them, with a named temporary file."""

    def setUp(self):
        self.dir = tempfile.mkdtemp()
        os.chmod(self.dir, 0o755)  # for the cases run as another user
        self.addCleanup(subprocess.run, ["rm", "-rf", self.dir])

    def path(self, name):
        return os.path.join(self.dir, name)

    def environments(self):
        return [("unnamed", harness.environment()),
                ("named", harness.environment(LD_PRELOAD=FILE_CALLS, FILE_CALLS_NO_TMPFILE="1"))]

    def write_old(self, name, mode, owner=None):
        with open(self.path(name), "wb") as f:
            f.write(b"old")
        if owner is not None:
            os.chown(self.path(name), owner, owner)
        os.chmod(self.path(name), mode)

    def test_a_replaced_file_keeps_its_mode_and_a_new_one_follows_the_umask(self):
        # (mode of the file replaced or None, umask) -> mode of the new file
        cases = [(0o600, 0o022, 0o600), (0o640, 0o022, 0o640), (0o755, 0o077, 0o755), (0o664, 0o002, 0o664),
                 (None, 0o022, 0o644), (None, 0o077, 0o600), (None, 0o002, 0o664)]
        for how, env in self.environments():
            for old, umask, expected in cases:
                with self.subTest(how=how, old=old, umask=umask):
                    if old is not None:
                        self.write_old("m.png", old)
                    status, _, err = octa_as(["--screenshot", self.path("m.png")], env, umask=umask)
                    self.assertEqual((status, err), (0, ""))
                    self.assertEqual(os.stat(self.path("m.png")).st_mode & 0o7777, expected)
                    self.assertTrue(is_png(self.path("m.png")))
                    self.assertEqual(os.listdir(self.dir), ["m.png"])
                    os.unlink(self.path("m.png"))

    def test_root_keeps_the_owner_of_a_replaced_file(self):
        if os.geteuid() != 0:
            self.skipTest("needs root")
        for how, env in self.environments():
            with self.subTest(how=how):
                self.write_old("o.png", 0o600, owner=NOBODY)
                self.assertEqual(octa_as(["--screenshot", self.path("o.png")], env)[0], 0)
                st = os.stat(self.path("o.png"))
                self.assertEqual((st.st_uid, st.st_gid, st.st_mode & 0o7777), (NOBODY, NOBODY, 0o600))
                self.assertTrue(is_png(self.path("o.png")))

    def test_a_file_its_owner_may_not_write_is_refused(self):
        user = NOBODY if os.geteuid() == 0 else None
        if user is not None:
            os.chown(self.dir, user, user)
        for how, env in self.environments():
            for mode in [0o444, 0o400, 0o000]:
                with self.subTest(how=how, mode=oct(mode)):
                    self.write_old("r.png", mode, owner=user)
                    status, out, err = octa_as(["--screenshot", self.path("r.png")], env, user=user)
                    self.assertEqual((status, out), (2, ""))
                    self.assertEqual(len(err.splitlines()), 1, err)
                    self.assertIn("Permission denied", err)
                    os.chmod(self.path("r.png"), 0o600)
                    with open(self.path("r.png"), "rb") as f:
                        self.assertEqual(f.read(), b"old")
                    self.assertEqual(os.listdir(self.dir), ["r.png"])
                    os.unlink(self.path("r.png"))

    def as_a_shell_would(self):
        """Files that `>` writes though no new name can take their place:
        (what, the file, its other name or None, the user who writes it, the
        file stays the same file), each made afresh with old contents."""
        other = 12345  # a user of no process here
        cases = [("a second hard link", "l.png", "link.png", None, True),
                 ("a folder of mode 555", "ro/f.png", None, NOBODY, True),
                 ("another user's file of mode 666 in a sticky folder", "sticky/f.png", None, NOBODY, True),
                 ("a folder that may not be listed", "hidden/f.png", None, NOBODY, False)]
        for what, name, link, user, same in cases:
            subprocess.run(["rm", "-rf"] + [self.path(n) for n in os.listdir(self.dir)])
            folder = os.path.dirname(self.path(name))
            os.makedirs(folder, exist_ok=True)
            owner = other if "sticky" in what else user
            self.write_old(name, 0o666 if "sticky" in what else 0o644, owner=owner)
            if link:
                os.link(self.path(name), self.path(link))
            os.chmod(folder, {"ro": 0o555, "sticky": 0o1777, "hidden": 0o333}.get(os.path.basename(folder), 0o755))
            yield what, name, link, user, same

    def test_where_no_new_name_can_be_made_the_file_is_written_as_a_shell_would(self):
        # The same file keeps its mode and owner and gets the new contents,
        # which its other names show too; nothing else is left anywhere.
        temporary = tempfile.mkdtemp()
        os.chmod(temporary, 0o1777)
        self.addCleanup(shutil.rmtree, temporary)
        for how, env in self.environments():
            for what, name, link, user, same in self.as_a_shell_would():
                with self.subTest(how=how, what=what):
                    if user is not None and os.geteuid() != 0:
                        self.skipTest("writing as another user needs root")
                    path = self.path(name)
                    shell = subprocess.run(["sh", "-c", 'echo new > "$1"', "sh", path], preexec_fn=as_user(user))
                    if shell.returncode != 0:  # fs.protected_regular, say
                        self.skipTest("the shell's > can't write it here either")
                    before = os.stat(path)
                    status, out, err = octa_as(["--screenshot", path], dict(env, TMPDIR=temporary), user=user)
                    self.assertEqual((status, out, err), (0, "", ""))
                    after = os.stat(path)
                    self.assertTrue(is_png(path))
                    self.assertEqual((after.st_mode, after.st_uid, after.st_gid),
                                     (before.st_mode, before.st_uid, before.st_gid))
                    if same:
                        self.assertEqual((after.st_dev, after.st_ino), (before.st_dev, before.st_ino))
                    if link:
                        with open(path, "rb") as a, open(self.path(link), "rb") as b:
                            self.assertEqual(a.read(), b.read())
                    os.chmod(os.path.dirname(path), 0o755)
                    self.assertEqual(sorted(os.listdir(os.path.dirname(path))),
                                     sorted([os.path.basename(path)] + ([link] if link else [])))
                    self.assertEqual(os.listdir(temporary), [])

    def test_where_the_contents_are_replaced_a_failure_or_a_signal_leaves_them(self):
        # The new contents are made whole before they go into the file.
        for how, env in self.environments():
            for what, name, link, user, same in self.as_a_shell_would():
                if not same:
                    continue
                with self.subTest(how=how, what=what):
                    if user is not None and os.geteuid() != 0:
                        self.skipTest("writing as another user needs root")
                    program, env = program_for(user, env)
                    p = subprocess.Popen([program, "--record", self.path(name), "--frames", "100000"], env=env,
                                         stderr=subprocess.PIPE, preexec_fn=as_user(user))
                    self.addCleanup(lambda: p.poll() is None and p.kill())
                    # Recording, into the file the new contents are made in
                    # (beside the target or in $TMPDIR), the target open too.
                    harness.wait_for_open(p, self.path(name))
                    harness.wait_for_output(p, "/", other_than=os.path.realpath(self.path(name)))
                    p.send_signal(signal.SIGTERM)
                    _, err = p.communicate(timeout=30)
                    self.assertEqual((p.returncode, err), (-signal.SIGTERM, b""))
                    with open(self.path(name), "rb") as f:
                        self.assertEqual(f.read(), b"old")
                    os.chmod(os.path.dirname(self.path(name)), 0o755)
                    self.assertEqual(sorted(os.listdir(os.path.dirname(self.path(name)))),
                                     sorted([os.path.basename(name)] + ([link] if link else [])))

    def test_a_dangling_link_names_the_file_to_write(self):
        # links to make, the link given to octa -> where the file must appear
        cases = [([("a.png", "missing.png")], "a.png", "missing.png"),
                 ([("sub/a.png", "../up.png")], "sub/a.png", "up.png"),
                 ([("c.png", "b.png"), ("b.png", "sub/deep.png")], "c.png", "sub/deep.png"),
                 ([("abs.png", os.path.join(self.dir, "sub/absolute.png"))], "abs.png", "sub/absolute.png")]
        for how, env in self.environments():
            for links, given, written in cases:
                with self.subTest(how=how, given=given):
                    os.mkdir(self.path("sub"))
                    for name, target in links:
                        os.symlink(target, self.path(name))
                    status, _, err = octa_as(["--screenshot", self.path(given)], env)
                    self.assertEqual((status, err), (0, ""))
                    for name, target in links:
                        self.assertEqual(os.readlink(self.path(name)), target)
                    self.assertTrue(is_png(self.path(written)))
                    names = {name for name, _ in links} | {written, "sub"}
                    found = set(os.listdir(self.dir)) | {"sub/" + n for n in os.listdir(self.path("sub"))}
                    self.assertEqual(found, names)
                    subprocess.run(["rm", "-rf"] + [self.path(n) for n in os.listdir(self.dir)])

    def test_a_link_loop_is_one_line_and_leaves_the_links(self):
        for links in [[("x.png", "x.png")], [("a.png", "b.png"), ("b.png", "a.png")]]:
            with self.subTest(links=links):
                for name, target in links:
                    os.symlink(target, self.path(name))
                status, out, err = octa_as(["--record", self.path(links[0][0]), "--frames", "2"])
                self.assertEqual((status, out), (2, ""))
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn("Too many levels of symbolic links", err)
                self.assertEqual(sorted(os.listdir(self.dir)), sorted(name for name, _ in links))
                for name, target in links:
                    self.assertEqual(os.readlink(self.path(name)), target)
                    os.unlink(self.path(name))

    def folder_of_length(self, length):
        """A folder in self.dir whose path is `length` bytes long."""
        path = self.dir
        while len(path) < length:
            left = length - len(path) - 1  # after the slash
            part = min(200, left)
            if left - part == 1:  # one byte can't be a slash and a name
                part -= 1
            path = os.path.join(path, "d" * part)
            os.mkdir(path)
        return path

    def test_the_longest_names_can_be_written(self):
        # Names of up to 255 bytes, and whole paths of the 4,095 a path may
        # have, new and over an existing file.
        short = self.path("short")
        os.mkdir(short)
        cases = [(short, 248), (short, 255), (self.folder_of_length(4085), 9)]
        for how, env in self.environments():
            for folder, length in cases:
                with self.subTest(how=how, name=length, path=len(folder) + 1 + length):
                    name = "n" * (length - 4) + ".png"
                    for existing in [False, True]:
                        status, _, err = octa_as(["--screenshot", os.path.join(folder, name)], env)
                        self.assertEqual((status, err), (0, ""), "over an existing file" if existing else "")
                        self.assertEqual(os.listdir(folder), [name])
                    os.unlink(os.path.join(folder, name))

    def test_the_file_is_on_disk_before_it_is_named_and_its_name_after(self):
        # Each call octa makes that names the file or flushes it, in order.
        log = self.path("calls")
        for how, env in self.environments():
            for existing in [False, True]:
                with self.subTest(how=how, existing=existing):
                    if existing:
                        self.write_old("d.png", 0o644)
                    env = dict(env, LD_PRELOAD=FILE_CALLS, FILE_CALLS_LOG=log)
                    self.assertEqual(octa_as(["--screenshot", self.path("d.png")], env)[0], 0)
                    with open(log) as f:
                        calls = f.read().split("\n")[:-1]
                    os.unlink(log)
                    self.assertEqual(calls[0], "fsync file", calls)
                    self.assertEqual(calls[-1], "fsync folder", calls)
                    naming = calls[1:-1]
                    self.assertTrue(naming and naming[-1].endswith(" d.png"), calls)
                    if how == "unnamed" and not existing:
                        self.assertEqual(naming, ["link d.png"])
                    self.assertEqual(os.listdir(self.dir), ["d.png"])
                    self.assertTrue(is_png(self.path("d.png")))
                    os.unlink(self.path("d.png"))

    def test_signals_leave_no_named_temporary_file(self):
        env = harness.environment(LD_PRELOAD=FILE_CALLS, FILE_CALLS_NO_TMPFILE="1")
        for number, times in [(signal.SIGINT, 1), (signal.SIGHUP, 1), (signal.SIGUSR1, 1), (signal.SIGTERM, 2)]:
            with self.subTest(signal=number, times=times):
                p = subprocess.Popen([harness.OCTA, "--record", self.path("s.gif"), "--frames", "100000"],
                                     env=env, stderr=subprocess.PIPE)
                deadline = time.time() + 20
                while not os.listdir(self.dir) and time.time() < deadline:
                    time.sleep(0.01)
                self.assertTrue(os.listdir(self.dir)[0].startswith("."), os.listdir(self.dir))
                for _ in range(times):
                    p.send_signal(number)
                p.communicate(timeout=30)
                self.assertEqual(p.returncode, -number)
                self.assertEqual(os.listdir(self.dir), [])

    def test_sigkill_without_unnamed_files_leaves_the_hidden_file_and_the_target(self):
        # Nothing can clean up after SIGKILL: where the file system has no
        # unnamed files, the file being made stays under its hidden name,
        # and the target is as it was.
        env = harness.environment(LD_PRELOAD=FILE_CALLS, FILE_CALLS_NO_TMPFILE="1")
        for existing in [False, True]:
            with self.subTest(existing=existing):
                subprocess.run(["rm", "-rf"] + [self.path(n) for n in os.listdir(self.dir)])
                if existing:
                    self.write_old("k.png", 0o644)
                p = subprocess.Popen([harness.OCTA, "--record", self.path("k.png"), "--frames", "100000"], env=env,
                                     stderr=subprocess.PIPE)
                self.addCleanup(lambda: p.poll() is None and p.kill())
                harness.wait_for_output(p, self.path(".octa-"))
                p.kill()
                p.communicate(timeout=30)
                hidden = [n for n in os.listdir(self.dir) if n != "k.png"]
                self.assertEqual(len(hidden), 1, os.listdir(self.dir))
                self.assertRegex(hidden[0], r"^\.octa-[a-z0-9]{8}$")
                self.assertEqual(os.path.exists(self.path("k.png")), existing)
                if existing:
                    with open(self.path("k.png"), "rb") as f:
                        self.assertEqual(f.read(), b"old")

    def test_temporary_names_are_random(self):
        # Each of the eight characters takes many values over a few runs,
        # and no two names are the same.
        log = self.path("calls")
        env = harness.environment(LD_PRELOAD=FILE_CALLS, FILE_CALLS_NO_TMPFILE="1", FILE_CALLS_LOG=log)
        for _ in range(40):
            self.assertEqual(octa_as(["--screenshot", self.path("n.png")], env)[0], 0)
        with open(log) as f:
            names = [line.split()[1] for line in f if line.startswith("rename ")]
        self.assertEqual(len(names), 40)
        self.assertEqual(len(set(names)), 40, names)
        for name in names:
            self.assertRegex(name, r"^\.octa-[a-z0-9]{8}$")
        for position in range(6, 14):
            self.assertGreaterEqual(len({name[position] for name in names}), 12, (position, names))

    def test_a_signal_while_the_file_goes_to_disk_still_means_no_new_file(self):
        # The last moment a Ctrl-C can come: the whole file written, octa
        # waiting for the disk before it gives the file its name.
        log = self.path("calls")
        for how, env in self.environments():
            for existing in [False, True]:
                with self.subTest(how=how, existing=existing):
                    if existing:
                        self.write_old("f.png", 0o644)
                    if os.path.exists(log):
                        os.unlink(log)
                    env = dict(env, LD_PRELOAD=FILE_CALLS, FILE_CALLS_LOG=log, FILE_CALLS_SLOW_FSYNC="30")
                    p = subprocess.Popen([harness.OCTA, "--screenshot", self.path("f.png")], env=env,
                                         stderr=subprocess.PIPE)
                    self.addCleanup(lambda: p.poll() is None and p.kill())
                    deadline = time.time() + 20
                    while time.time() < deadline and not (os.path.exists(log) and "fsync" in open(log).read()):
                        time.sleep(0.01)
                    p.send_signal(signal.SIGINT)
                    _, err = p.communicate(timeout=20)
                    os.unlink(log)
                    self.assertEqual((p.returncode, err), (-signal.SIGINT, b""))
                    self.assertEqual(os.listdir(self.dir), ["f.png"] if existing else [])
                    if existing:
                        with open(self.path("f.png"), "rb") as f:
                            self.assertEqual(f.read(), b"old")
                        os.unlink(self.path("f.png"))


class Writers(unittest.TestCase):
    """The writers on frames that change in every way the demo's might, and
    on noise, judged by decoders of their own: Pillow and FFmpeg."""

    def test_made_up_frames_come_back_whole(self):
        with tempfile.TemporaryDirectory() as d:
            png, gif, mkv = (os.path.join(d, "out." + e) for e in ("png", "gif", "mkv"))
            data = subprocess.run([SYNTHETIC_FRAMES, png, gif, mkv], capture_output=True, check=True).stdout
            expected = [rgb(frame) for frame in harness.split_frames(data)]
            self.assertEqual(len(expected), 12)
            for path in (png, gif):
                with self.subTest(path=os.path.basename(path)):
                    frames = decoded_frames(path)
                    self.assertEqual(len(frames), len(expected))
                    for n, ((pixels, duration), want) in enumerate(zip(frames, expected)):
                        self.assertEqual(pixels, want, "frame %d" % n)
                        self.assertAlmostEqual(duration, 100)
            with self.subTest(path="out.mkv"):
                # Every 5 x 6 block is its pixel, exactly.
                raw = subprocess.run(["ffmpeg", "-v", "error", "-i", mkv, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                                     capture_output=True, check=True).stdout
                size = 1600 * 1200 * 3
                self.assertEqual(len(raw), len(expected) * size)
                for n, want in enumerate(expected):
                    frame = raw[n * size:(n + 1) * size]
                    for dy in range(6):
                        for dx in range(5):
                            got = bytearray(64000 * 3)
                            for j in range(200):
                                row = frame[(6 * j + dy) * 4800:(6 * j + dy + 1) * 4800]
                                for c in range(3):
                                    got[j * 960 + c:(j + 1) * 960:3] = row[3 * dx + c::15]
                            self.assertEqual(bytes(got), want, "frame %d, block pixel (%d, %d)" % (n, dx, dy))


if __name__ == "__main__":
    harness.OCTA = sys.argv.pop(1)
    harness.MODEL_FRAMES = sys.argv.pop(1)
    SYNTHETIC_FRAMES = sys.argv.pop(1)
    FILE_CALLS = reachable_copy(sys.argv.pop(1))  # LD_PRELOAD splits its list at spaces
    unittest.main()
