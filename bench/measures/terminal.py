"""6. octa --terminal at 80x24 and at 200x60, for each way of drawing:
   truecolour symbols in a tmux pane; sixel and kitty graphics on a
   pseudo-terminal that answers octa's queries as foot and kitty do (TERM
   named the same, for a build from before octa asked), says its cells are
   10x20 pixels and is read as fast as octa writes: CPU
   seconds per wall second of all its threads, the bytes it wrote per second
   and its write calls per second (one a frame while the terminal keeps
   up), from /proc/PID/stat and /proc/PID/io over S seconds after two
   seconds of start-up. With --terminal-before, another build of octa is
   measured the same way, each case right after the same case of this one."""
import fcntl
import os
import shlex
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

from measures.common import fail, stop
from terminal_answers import Answerer

TERMINAL_SIZES = [(80, 24), (200, 60)]
# The way of drawing, TERM, and how the terminal answers (tmux answers for
# itself).
TERMINAL_MODES = [("symbols", "xterm-256color", None), ("sixel", "foot", "foot"), ("kitty", "xterm-kitty", "kitty")]


def writes(pid):
    """(bytes written, write calls) of the process so far."""
    with open(f"/proc/{pid}/io") as f:
        io = dict(l.split(": ") for l in f)
    return int(io["wchar"]), int(io["syscw"])


def process_cpu_seconds(pid):
    """utime + stime of the process from /proc/PID/stat, in seconds: all its
    threads, also those that ended meanwhile (the live threads' own figures
    miss the work of short-lived workers)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # Fields after the command: state is field 3, utime 14, stime 15.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def terminal_sample(pid, seconds):
    """(CPU s per wall s, bytes written per s, write calls per s) of a
    process over `seconds` after two seconds of start-up."""
    time.sleep(2)
    c0, (b0, w0), t0 = process_cpu_seconds(pid), writes(pid), time.monotonic()
    time.sleep(seconds)
    c1, (b1, w1), t1 = process_cpu_seconds(pid), writes(pid), time.monotonic()
    return (c1 - c0) / (t1 - t0), (b1 - b0) / (t1 - t0), (w1 - w0) / (t1 - t0)


def in_tmux(octa, columns, rows, term, answers, seconds):
    """terminal_sample of octa --terminal in a tmux pane of columns x rows."""
    with tempfile.TemporaryDirectory(prefix="octa-bench-tmux-") as work:
        socket, conf = os.path.join(work, "socket"), os.path.join(work, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set-option -g status off\n")
        env = dict(os.environ, HOME=work)
        env.pop("TMUX", None)

        def tmux(*args):
            return subprocess.run(["tmux", "-S", socket, "-f", conf] + list(args), env=env,
                                  capture_output=True, text=True, timeout=20).stdout

        tmux("new-session", "-d", "-x", str(columns), "-y", str(rows),
             f"exec env TERM={term} {shlex.quote(octa)} --terminal")
        try:
            return terminal_sample(int(tmux("display-message", "-p", "#{pane_pid}").strip()), seconds)
        finally:
            tmux("kill-server")


def in_pty(octa, columns, rows, term, answers, seconds):
    """terminal_sample of octa --terminal on a pseudo-terminal of columns x
    rows that answers as the terminal `answers` names, says its cells are
    10x20 pixels and is read as fast as octa writes."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, columns * 10, rows * 20))

    def drain():
        answerer = Answerer(answers)
        try:
            while chunk := os.read(master, 1 << 20):
                if reply := answerer.feed(chunk):
                    os.write(master, reply)
        except OSError:
            pass

    threading.Thread(target=drain, daemon=True).start()
    p = subprocess.Popen([octa, "--terminal"], env=dict(os.environ, TERM=term), stdin=slave, stdout=slave,
                         stderr=subprocess.DEVNULL, start_new_session=True,
                         preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    try:
        return terminal_sample(p.pid, seconds)
    finally:
        stop(p)
        os.close(slave)
        os.close(master)


def terminal_cost(octa, columns, rows, term, answers, seconds):
    # tmux shows symbols but no graphics; those go to a terminal of our own.
    runner = in_pty if answers else in_tmux
    try:
        return runner(octa, columns, rows, term, answers, seconds)
    except (ValueError, FileNotFoundError, ProcessLookupError):
        fail(f"octa --terminal ({term}, {columns}x{rows}) ended early")


def rows(row, build, args):
    before, seconds = args.terminal_before, args.terminal_seconds
    print(f"measuring: octa --terminal, {seconds:g} s each", file=sys.stderr)
    octa = os.path.join(build, "frontend", "octa")
    goals = {("symbols", 80, 24): (0.1, 60000), ("symbols", 200, 60): (0.25, None)}
    for mode, term, answers in TERMINAL_MODES:
        for columns, rows in TERMINAL_SIZES:
            cpu, rate, calls = terminal_cost(octa, columns, rows, term, answers, seconds)
            was = terminal_cost(before, columns, rows, term, answers, seconds) if before else None
            cpu_goal, rate_goal = goals.get((mode, columns, rows), (None, None))
            then = f" (before: {was[0]:.3f})" if was else ""
            row("6 terminal", f"--terminal {mode} {columns}x{rows}: CPU s per wall s", f"{cpu:.3f}{then}",
                f"<= {cpu_goal:g}" if cpu_goal else "", cpu <= cpu_goal if cpu_goal else None)
            then = f" (before: {was[1] / 1000:,.1f})" if was else ""
            row("6 terminal", f"--terminal {mode} {columns}x{rows}: KB written per s", f"{rate / 1000:,.1f}{then}",
                f"<= {rate_goal / 1000:g}" if rate_goal else "", rate <= rate_goal if rate_goal else None)
            then = f" (before: {was[2]:.1f})" if was else ""
            row("6 terminal", f"--terminal {mode} {columns}x{rows}: write calls per s", f"{calls:.1f}{then}")

