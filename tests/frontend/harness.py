"""Running octa as a user would: with a pseudo-terminal as its controlling
terminal, its standard output and error captured apart, and an Xvfb display
when a window is wanted."""
import fcntl
import os
import re
import resource
import select
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

OCTA = os.environ.get("OCTA", "octa")
MODEL_FRAMES = "octa_model_frames"
FRAME_SIZE = 64000 + 768

# octa ends by the signal that stopped it, and some signals' default action
# dumps core: no core files from the tests, nor from the shells they start.
resource.setrlimit(resource.RLIMIT_CORE, (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))


def split_frames(data):
    """[(indices, palette)] of frames as octa_model_frames writes them."""
    assert len(data) % FRAME_SIZE == 0
    return [(data[i:i + 64000], data[i + 64000:i + FRAME_SIZE]) for i in range(0, len(data), FRAME_SIZE)]


def model_frames(count, only=()):
    """[(indices, palette)] of the first `count` frames, from the model, or of
    those in `only` among them (the model still draws every pass)."""
    data = subprocess.run([MODEL_FRAMES, str(count)] + [str(n) for n in only], capture_output=True,
                          check=True).stdout
    assert len(data) == (len(only) or count) * FRAME_SIZE
    return split_frames(data)


def rgb(frame):
    """The frame's 64,000 pixels as 8-bit red, green, blue."""
    indices, palette = frame
    out = bytearray(3 * len(indices))
    for channel in range(3):
        out[channel::3] = indices.translate(palette[channel::3])
    return bytes(out)


def environment(display=None, **extra):
    """The environment without any display unless one is given."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    if display:
        env["DISPLAY"] = display
    env.update(extra)
    return env


# What octa asks a terminal, and how terminals of each kind answer (the
# house's tools, shared with bench).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from terminal_answers import ANSWERS, QUESTIONS, Answerer  # noqa: E402,F401


class TerminalReader:
    """Collects everything written to the master side of a pseudo-terminal,
    and answers octa's questions as the terminal `answers` names does, or not
    at all, `delay` seconds late (None: never); `keys` are typed as the first
    answer comes, just before it."""

    def __init__(self, master, answers=None, keys=b"", delay=0):
        # The thread reads a descriptor of its own and closes it when the
        # terminal is gone: were it to read `master`, a new terminal opened
        # after `master` is closed could take its number, and a thread
        # still running would read what octa writes there.
        self.master = os.dup(master)
        self.data = b""
        self.answerer = Answerer(answers) if answers else None
        self.keys = keys
        self.delay = delay
        self.asked = threading.Event()
        self.answered = threading.Event()  # the last answer written
        self.lock = threading.Lock()
        # Held while an answer is written and marked so: octa may read it
        # and end before the flag is set.
        self.answering = threading.Lock()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        try:
            self._read()
        finally:
            os.close(self.master)

    def _answer(self, reply):
        with self.answering:
            try:
                os.write(self.master, reply)
            except OSError:
                pass
            self.answered.set()

    def all_answered(self):
        """Whether the last answer was written, one being written counting
        once it is marked."""
        with self.answering:
            return self.answered.is_set()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.data += chunk
            if self.answerer:
                before = self.answerer.asked
                reply = self.answerer.feed(chunk)
                asked = self.answerer.asked > before
            else:
                # Looked for until found: the output grows by whole frames.
                reply = b""
                asked = not self.asked.is_set() and any(re.search(pattern, self.data) for _, pattern in QUESTIONS)
            if asked and not self.asked.is_set():
                reply = self.keys + reply
                self.asked.set()
            if reply and self.delay is not None:
                self.answered.clear()
                if self.delay:
                    threading.Timer(self.delay, self._answer, [reply]).start()
                else:
                    self._answer(reply)

    def text(self):
        with self.lock:
            return self.data.decode("utf-8", "replace")


def set_size(fd, columns, rows, width=0, height=0):
    """The terminal's size in cells and in pixels."""
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, width, height))


class Octa:
    """octa started in a session of its own, with a pseudo-terminal as its
    controlling terminal and standard input; standard output and error are
    pipes unless `stdout_tty` puts standard output on the terminal too."""

    def __init__(self, args, env, stdout_tty=False, columns=100, rows=30, answers=None, keys=b"", typed=b"",
                 width=0, height=0, delay=0, stdin=None):
        """`answers`, `keys` and `delay`: how the terminal answers, what is
        typed as it does and how late (TerminalReader); `stdin`: a file for
        standard input instead of the terminal; `typed`: keys typed before octa
        starts; `width` and `height`: the terminal's size in pixels, if it
        tells it."""
        self.master, slave = os.openpty()
        set_size(slave, columns, rows, width, height)
        if typed:
            os.write(self.master, typed)
        self.reader = TerminalReader(self.master, answers, keys, delay)
        # The terminal echoes what was typed once it is in its input queue,
        # where octa is to find it.
        deadline = time.time() + 10
        while typed and not self.reader.text() and time.time() < deadline:
            time.sleep(0.01)

        def take_terminal():
            fcntl.ioctl(0 if stdin is None else 1, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(
            [OCTA] + list(args), env=env, stdin=slave if stdin is None else stdin,
            stdout=slave if stdout_tty else subprocess.PIPE, stderr=subprocess.PIPE,
            start_new_session=True, preexec_fn=take_terminal)
        self.slave = slave  # kept open so the terminal outlives octa for the checks

    def type(self, data):
        os.write(self.master, data)

    def wait(self, timeout=20):
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, err = self.process.communicate()
            raise AssertionError("octa did not end within %s s; stderr: %r" % (timeout, err))
        return self.process.returncode, (out or b"").decode(), err.decode()

    def terminal_output(self, settle=0.3):
        time.sleep(settle)
        return self.reader.text()

    def terminal_settings(self):
        return termios.tcgetattr(self.slave)

    def unread_input(self):
        """What was typed into the terminal and is still unread, read (out of
        canonical mode, where a line not ended can't be)."""
        settings = termios.tcgetattr(self.slave)
        raw = [list(v) if isinstance(v, list) else v for v in settings]
        raw[3] &= ~termios.ICANON
        raw[6][termios.VMIN], raw[6][termios.VTIME] = 0, 0
        termios.tcsetattr(self.slave, termios.TCSANOW, raw)
        data = b""
        while True:
            chunk = os.read(self.slave, 1024)
            if not chunk:
                break
            data += chunk
        termios.tcsetattr(self.slave, termios.TCSANOW, settings)
        return data

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for fd in (self.slave, self.master):
            try:
                os.close(fd)
            except OSError:
                pass


def open_files(p, prefix, other_than=None):
    """The descriptors of process `p` (as /proc paths) open on files whose
    paths start with `prefix`, but for the file `other_than`."""
    fds = "/proc/%d/fd" % p.pid
    found = []
    try:
        for fd in os.listdir(fds):
            try:
                name = os.readlink(os.path.join(fds, fd))
                if name.startswith(prefix) and name != other_than:
                    found.append(os.path.join(fds, fd))
            except OSError:
                pass
    except OSError:
        pass
    return found


def wait_for_open(p, prefix, written=False, other_than=None):
    """Until process `p` has a file open whose path starts with `prefix`
    (but for `other_than`) and, when `written`, has written into it: it is
    recording."""
    deadline = time.time() + 60
    while time.time() < deadline:
        for fd in open_files(p, prefix, other_than):
            try:
                if not written or os.stat(fd).st_size > 0:
                    return
            except OSError:
                pass
        if p.poll() is not None:
            raise AssertionError("octa ended before it wrote its output")
        time.sleep(0.01)
    raise AssertionError("octa did not open its output" if not written else "octa wrote nothing to its output")


def wait_for_output(p, prefix, other_than=None):
    """Until process `p` is writing a file whose path starts with `prefix`
    (but for `other_than`)."""
    wait_for_open(p, prefix, written=True, other_than=other_than)


def wait_until(condition, what, timeout=30):
    """Until `condition()` holds; fails with `what` after `timeout` seconds."""
    deadline = time.time() + timeout
    while not condition():
        if time.time() > deadline:
            raise AssertionError(what)
        time.sleep(0.02)


def run(args, env, timeout=60):
    """octa without a terminal: (status, stdout, stderr)."""
    p = subprocess.run([OCTA] + list(args), env=env, stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=timeout, start_new_session=True)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


class InFolder:
    """For a test case: a fresh folder for each test, `self.dir`, removed
    after it, and `self.path(name)` in it."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)


class Xvfb:
    """A virtual X display for the length of a test class."""

    def __init__(self, depth=24):
        r, w = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x%d" % depth, "-nolisten", "tcp"],
            pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([r], [], [], 20)
            if not ready:
                raise RuntimeError("Xvfb did not start")
            chunk = os.read(r, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()
        # A window manager, for fullscreen to mean something. Openbox names
        # itself on the root window early in its start-up but sets _OB_THEME
        # only at the end of it; a window mapped in between (a fresh machine's
        # first font scan makes that a quarter of a second) is never managed
        # and never shown, so wait for the theme.
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=environment(self.display),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 60
        while True:
            p = subprocess.run(["xprop", "-root", "_OB_THEME"], env=environment(self.display),
                               capture_output=True)
            if b"=" in p.stdout:
                break
            if time.time() > deadline:
                raise RuntimeError("openbox did not start")
            time.sleep(0.1)

    def xdotool(self, *args, timeout=20):
        p = subprocess.run(["xdotool"] + list(args), env=environment(self.display), capture_output=True,
                           timeout=timeout)
        return p.returncode, p.stdout.decode()

    def window_of(self, pid, timeout=60):
        """The X window octa opened, once it is mapped. The first window on a
        fresh machine can take long: caches of fonts and GL are built then."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            status, out = self.xdotool("search", "--onlyvisible", "--pid", str(pid), "--name", "^octa$")
            if status == 0 and out.split():
                return out.split()[0]
            time.sleep(0.1)
        raise AssertionError("no octa window appeared")

    def press(self, window, *keys):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "--clearmodifiers", *keys)

    def geometry(self, window):
        _, out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def stop(self):
        self.manager.terminate()
        self.manager.wait()
        self.process.terminate()
        self.process.wait()
