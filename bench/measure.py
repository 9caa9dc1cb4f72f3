#!/usr/bin/env python3
"""Measures octa and OCTA.COM and prints one table; bench/run builds what
this needs and calls it.

Usage: measure.py --build DIR [--window-seconds S] [--window-repeats R]
                  [--octa FILE] [--dos-seconds S] [--cycles N,N,...]
                  [--skip-window] [--window-only]
                  [--terminal-seconds S] [--terminal-before OCTA] [--terminal-only]
                  [--web-only] [--dos-only] [--dos-jobs N]

1. Native frame cost: octa_bench's frame cases against the floor in the
   same binary (the median of five repetitions each).
2. CPU seconds per wall second of showing the demo in a window, at 640x480
   and at 960x720 (octa's own size on a 1280x1024 screen): octa, DOSBox
   showing OCTA.COM (its default CPU, cycles=auto; its default surface
   output, scaled 2 or 3 times with aspect correction to the same size),
   and the window floor (octa_window_floor: the same scaling and hand-over
   of a changing picture with nothing behind it, whole frames and a box of
   the size in which the demo's frames differ on average). Each runs on an
   Xvfb of its own, all at once; the client's and its X server's CPU are
   sampled (/proc/PID/task/*/schedstat) over the same S seconds, R times, with the
   frames that reached each display counted by octa_frames_shown, and
   DOSBox's passes counted by PASSRATE.COM. Ratios are of client + X
   server, per repetition: the median and the range.
3. DOS speed: passes per second of OCTA.COM as a 386 (normal core) at
   fixed cycle settings, in Debian's DOSBox and in the WebAssembly DOSBox
   and DOSBox-X of the emulators package under Node, each with its default
   machine (svga_s3) and a plain VGA (vgaonly), and DOSBox-X with its video
   memory delay (vmemdelay) at 300 and 1,000 ns, all side by side (at most
   --dos-jobs emulator runs at once); counted by PASSRATE.COM against the
   BIOS tick, which also times every pass by the 8254. A setting holds the
   refresh rate when no pass was missed: no two passes lay more than one
   and a half frames apart. The threshold is strict: the fewest cycles, to
   25, from which every setting tried held over --strict-seconds (30 s)
   each, found between the last setting of the sweep that misses a pass
   and the first that holds in two rounds of runs side by side. Where the
   time of a pass goes: OCTAPROF.COM, the frame loop with its parts timed by
   the 8254, in each of the three emulators.
4. Size of OCTA.COM, with its sections from the link map.
5. Peak RSS of octa --record over 3600 passes against 360, and within
   the 3600-pass run from a quarter of the way on to its end; the deepest
   stack use of OCTASTK.COM (OCTA.COM with its stack filled with a pattern)
   as STACKHWM.COM finds it when the program ends.
6. octa --terminal at 80x24 and at 200x60, for each way of drawing:
   truecolour symbols in a tmux pane; sixel and kitty graphics on a
   pseudo-terminal that answers octa's queries as foot and kitty do (TERM
   named the same, for a build from before octa asked), says its cells are
   10x20 pixels and is read as fast as octa writes: CPU
   seconds per wall second of all its threads, the bytes it wrote per second
   and its write calls per second (one a frame while the terminal keeps
   up), from /proc/PID/stat and /proc/PID/io over S seconds after two
   seconds of start-up. With --terminal-before, another build of octa is
   measured the same way, each case right after the same case of this one.
7. The web page in headless Chromium (bench/web/measure.mjs): the weight
   of its files, plain and gzipped; the time from navigation start to the
   first picture beside the time to the end of the load event (the median
   of five cold loads), and the inspector's first picture; passes per
   second over ten seconds; one pass run flat out in WebAssembly; CPU
   seconds per second of all the browser's processes in a 1280x800 window,
   each case in a fresh browser, the cases one after another in each of
   three rounds: the page playing beside a plain canvas animation of its
   picture's size, the inspector playing, the text screen after the key
   and the inspector paused beside an idle page. Ratios are per round:
   the median and the range.
"""
import argparse
import concurrent.futures
import contextlib
import fcntl
import json
import math
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import struct
import tempfile
import termios
import threading
import time

# How terminals answer octa's queries, as the tests' terminals answer them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "frontend"))
from harness import Answerer  # noqa: E402

TICKS_PER_SECOND = 1193182 / 65536      # BIOS tick, 18.2065 Hz
PIT_HZ = 1193182
REFRESH_HZ = 25175000 / (800 * 449)     # mode 13h on a VGA: 70.086 Hz
# A setting holds the refresh rate when no pass missed its retrace: a miss
# puts two frames between two passes, a pass on time one (give or take the
# difference between the two passes' drawing times).
FRAME_CLOCKS = PIT_HZ / REFRESH_HZ
MISSED_PASS_CLOCKS = 1.5 * FRAME_CLOCKS
STRICT_GRID = 25
FRAME_CASES = ["background", "solid", "scanoutRgb", "frame", "floorFill", "floorPalette"]
# Window sizes measured: octa's --scale, DOSBox's scaler, both with the 4:3
# shape.
WINDOW_SIZES = [(640, 480, 2), (960, 720, 3)]
# The mean area in which one frame of the demo differs from the one before
# over its 360-pass cycle (the solid where it is and where it was).
FLOOR_BOX = "138x113"
WINDOW_PROGRAMS = ["octa", "dosbox", "floor", "floorBox"]
# Frames shown a second that count as every one of the 70.086.
SHOWN_AT_REFRESH = 69.5
RSS_SLACK_KIB = 64  # a page or sixteen of growth within one run counts as none


def fail(message):
    print(f"bench: {message}", file=sys.stderr)
    sys.exit(1)


# --- 1. native frame cost -------------------------------------------------

def frame_cost(build):
    binary = os.path.join(build, "bench", "octa_bench")
    pattern = "^(" + "|".join(FRAME_CASES) + ")$"
    run = subprocess.run([binary, f"--benchmark_filter={pattern}", "--benchmark_format=json",
                          "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
                          "--benchmark_min_time=0.2"],
                         capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"octa_bench failed:\n{run.stderr}")
    report = json.loads(run.stdout)
    ns = {}
    for b in report["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
            ns[b["run_name"]] = b["real_time"] * scale
    missing = [c for c in FRAME_CASES if c not in ns]
    if missing:
        fail(f"octa_bench reported no {', '.join(missing)}")
    return ns


# --- 7. the web page --------------------------------------------------------

def web_page(build):
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "web", "measure.mjs")
    run = subprocess.run(["node", script, os.path.join(build, "web", "site")], capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"bench/web/measure.mjs failed:\n{run.stderr}")
    return json.loads(run.stdout)


def web_rows(row, build):
    web = web_page(build)
    row("7 web", "page, scripts and module: what the page loads", f"{web['weight']:,} bytes, gzipped {web['gzipped']:,}",
        "<= 65,536", web["weight"] <= 65536)
    first, load = web["firstPictureMs"], web["loadEndMs"]
    row("7 web", "first picture / load event end, from navigation start (median of 5 cold loads)",
        f"{first:.1f} / {load:.1f} ms = {first / load:.2f}", "<= 200 ms", first <= 200)
    inspector = web["inspectorFirstPictureMs"]
    row("7 web", "the inspector's first picture, from navigation start (median of 5 cold loads)",
        f"{inspector:.1f} ms", "<= 200 ms", inspector <= 200)
    rate = web["passesPerSecond"]
    row("7 web", "passes per second over 10 s", f"{rate:.3f}", "70.086 +- 2", abs(rate - REFRESH_HZ) <= 2)
    row("7 web", "one pass run flat out in WebAssembly (median of 3 runs of 3000)", f"{web['flatPassUs']:.1f} us")
    cpu = web["cpu"]
    row("7 web", "CPU s/s, 1280x800 (median of 3): page / plain canvas animation / inspector playing / text screen / "
        "inspector paused / idle page",
        " / ".join(f"{cpu[c]['median']:.3f}" for c in ("page", "canvas", "inspector", "text", "paused", "idle")))

    def ratio(a, b):
        per_round = sorted(x / y for x, y in zip(cpu[a]["samples"], cpu[b]["samples"]))
        return per_round[len(per_round) // 2], per_round[0], per_round[-1]

    def ratio_row(what, a, b, goal=None):
        mid, low, high = ratio(a, b)
        row("7 web", f"CPU s/s: {what} (per round, median and range)", f"{mid:.2f} ({low:.2f}-{high:.2f})",
            "" if goal is None else f"<= {goal:g}", None if goal is None else mid <= goal)

    ratio_row("page playing / plain canvas animation", "page", "canvas")
    ratio_row("inspector playing / page playing", "inspector", "page", 2)
    ratio_row("text screen / idle page", "text", "idle")
    ratio_row("inspector paused / idle page", "paused", "idle")
    for case, what in (("text", "the text screen, its cursor blinking"), ("paused", "the inspector paused")):
        value = cpu[case]["median"]
        row("7 web", f"CPU s/s: {what} (median of 3)", f"{value:.3f}", "<= 0.02", value <= 0.02)


# --- 2. CPU while showing the window ---------------------------------------

def cpu_seconds(pid):
    """Time on the processor of all threads of the process, in seconds, to
    the nanosecond (/proc/PID/stat counts in ticks of 10 ms)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that has just ended
    return total / 1e9


def stop(process, timeout=5):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return process.returncode


class Xvfb:
    """An X server of our own for the length of the with block."""

    def __enter__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                         "-nolisten", "tcp"], pass_fds=[write],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            stop(self.process)
            fail("Xvfb did not start")
        self.display = ":" + number
        return self

    def __exit__(self, *exc):
        stop(self.process)


class WindowRunFailed(Exception):
    """A program of the window comparison ended before its time."""


def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def window_cpu(build, octa, size, seconds, repeats):
    """Showing the demo in a window of `size` = (width, height, scale):
    for each of WINDOW_PROGRAMS, per repetition, (client CPU, X server CPU,
    frames shown per second); and DOSBox's passes per second and the
    longest time between two of them in 8254 clocks (PASSRATE.COM)."""
    width, height, scale = size
    dosbox = shutil.which("dosbox")
    frames_shown = os.path.join(build, "bench", "window", "octa_frames_shown")
    floor = os.path.join(build, "bench", "window", "octa_window_floor")
    settle = 3.0
    with contextlib.ExitStack() as stack:
        work = stack.enter_context(tempfile.TemporaryDirectory(prefix="octa-bench-"))
        drive = os.path.join(work, "c")
        os.mkdir(drive)
        for path in (os.path.join(build, "platform", "dos", "OCTA.COM"),
                     os.path.join(build, "bench", "dos", "PASSRATE.COM")):
            shutil.copy(path, drive)
        # PASSRATE counts from the end of its warm-up, about when the
        # sampling starts, to a little after it ends; OCTA then ends.
        counted = math.ceil((repeats * seconds + 1) * TICKS_PER_SECOND)
        conf = os.path.join(work, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(f"[sdl]\noutput=surface\n[render]\naspect=true\nscaler=normal{scale}x\n"
                    "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[midi]\nmpu401=none\n"
                    f"[autoexec]\nmount c {drive}\nc:\nPASSRATE 36 {counted}\nOCTA\n")
        commands = {
            "octa": [octa, "--scale", str(scale)],
            "dosbox": [dosbox, "-conf", conf, "-noconsole"],
            "floor": [floor, str(width), str(height), "whole"],
            "floorBox": [floor, str(width), str(height), FLOOR_BOX],
        }
        servers, clients, envs = {}, {}, {}
        for name in WINDOW_PROGRAMS:
            servers[name] = stack.enter_context(Xvfb())
            env = dict(os.environ, DISPLAY=servers[name].display, HOME=work, SDL_AUDIODRIVER="dummy")
            for variable in ("SDL_VIDEODRIVER", "WAYLAND_DISPLAY"):
                env.pop(variable, None)
            envs[name] = env
        for name in WINDOW_PROGRAMS:
            clients[name] = subprocess.Popen(commands[name], cwd=work, env=envs[name], stdin=subprocess.DEVNULL,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            stack.callback(stop, clients[name])
        time.sleep(settle)
        samples = []
        for _ in range(repeats):
            counters = {name: subprocess.Popen([frames_shown, str(seconds)], env=envs[name],
                                               stdout=subprocess.PIPE, text=True) for name in WINDOW_PROGRAMS}
            for name, p in clients.items():
                if p.poll() is not None:
                    raise WindowRunFailed(f"{name} in the window ended early (status {p.returncode}): "
                                          f"{p.stderr.read().decode()}")
            pids = [clients[n].pid for n in WINDOW_PROGRAMS] + [servers[n].process.pid for n in WINDOW_PROGRAMS]
            c0, t0 = [cpu_seconds(pid) for pid in pids], time.monotonic()
            time.sleep(seconds)
            c1, t1 = [cpu_seconds(pid) for pid in pids], time.monotonic()
            sample = {}
            for i, name in enumerate(WINDOW_PROGRAMS):
                out, _ = counters[name].communicate(timeout=seconds + 10)
                if counters[name].returncode != 0:
                    fail(f"octa_frames_shown failed on the display of {name}")
                frames, span = out.split()
                rate = (int(frames) - 1) / float(span) if float(span) > 0 else 0.0
                j = i + len(WINDOW_PROGRAMS)
                sample[name] = ((c1[i] - c0[i]) / (t1 - t0), (c1[j] - c0[j]) / (t1 - t0), rate)
            samples.append(sample)
        for name, p in clients.items():
            if name != "dosbox" and p.poll() is not None:
                raise WindowRunFailed(f"{name} in the window ended early (status {p.returncode}): "
                                      f"{p.stderr.read().decode()}")
        passes_file = os.path.join(drive, "PASSES.TXT")
        deadline = time.monotonic() + 15
        while not os.path.exists(passes_file) and time.monotonic() < deadline:
            time.sleep(0.2)
        time.sleep(0.5)
        if not os.path.exists(passes_file):
            raise WindowRunFailed("PASSRATE.COM wrote no PASSES.TXT in DOSBox's window")
        with open(passes_file) as f:
            passes, ticks, longest = (int(v) for v in f.read().split())
    return samples, dict(rate=passes * TICKS_PER_SECOND / ticks, longest=longest)


# --- 6. the terminal --------------------------------------------------------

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


def terminal_rows(row, build, before, seconds):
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


# --- DOSBox runs ------------------------------------------------------------

# Where OCTA.COM's speed is measured: Debian's DOSBox, and the WebAssembly
# DOSBox and DOSBox-X of the emulators package under Node (as in the tests,
# tests/dos/emulator), each with its default machine (svga_s3) and with a
# plain VGA (vgaonly); DOSBox-X also with a video memory that takes 300 and
# 1,000 ns an access (its vmemdelay), as a slow ISA card would.
DOS_TARGETS = [
    dict(name="DOSBox 0.74, svga_s3", emulator=None, machine="svga_s3"),
    dict(name="DOSBox 0.74, vgaonly", emulator=None, machine="vgaonly"),
    dict(name="DOSBox (emulators), svga_s3", emulator="dosbox", machine="svga_s3"),
    dict(name="DOSBox (emulators), vgaonly", emulator="dosbox", machine="vgaonly"),
    dict(name="DOSBox-X (emulators), svga_s3", emulator="dosbox-x", machine="svga_s3"),
    dict(name="DOSBox-X (emulators), vgaonly", emulator="dosbox-x", machine="vgaonly"),
    dict(name="DOSBox-X, svga_s3, vmemdelay 300 ns", emulator="dosbox-x", machine="svga_s3", vmemdelay=300),
    dict(name="DOSBox-X, svga_s3, vmemdelay 1000 ns", emulator="dosbox-x", machine="svga_s3", vmemdelay=1000),
]
DEBIAN_DOSBOX = DOS_TARGETS[0]
# The three emulators of the per-part profile, each with its default machine.
PROFILE_TARGETS = [DOS_TARGETS[0], DOS_TARGETS[2], DOS_TARGETS[4]]
RUN_BATCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "dos", "emulator", "run_batch.js")

# Emulator runs at once, whichever measurement asks (set from --dos-jobs).
emulator_slots = threading.Semaphore(1)


def dosbox_run(files, batch, cycles, outputs, timeout=120, target=DEBIAN_DOSBOX):
    """Runs RUN.BAT in the target's emulator, headless, as a 386 on the
    normal core at `cycles` fixed (or its default for None); returns the
    contents of the files named in `outputs` (None for a file not written)."""
    with emulator_slots, tempfile.TemporaryDirectory(prefix="octa-bench-dos-") as drive:
        for path in files:
            shutil.copy(path, drive)
        with open(os.path.join(drive, "RUN.BAT"), "w", newline="\r\n") as f:
            f.write("@echo off\n" + "\n".join(batch) + "\nECHO done>DONE.TXT\n")
        cpu = f"core=normal\ncputype=386\ncycles=fixed {cycles}\n" if cycles else ""
        machine = f"[dosbox]\nmachine={target['machine']}\n" if target.get("machine") else ""
        video = f"[video]\nvmemdelay={target['vmemdelay']}\n" if target.get("vmemdelay") else ""
        ending = "" if target["emulator"] else "exit\n"
        with open(os.path.join(drive, "dosbox.conf"), "w") as f:
            f.write(f"{machine}{video}[sdl]\noutput=surface\n[cpu]\n{cpu}[mixer]\nnosound=true\n[speaker]\n"
                    f"pcspeaker=false\n[midi]\nmpu401=none\n[autoexec]\nmount c .\nc:\ncall RUN.BAT\n{ending}")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=drive)
        if target["emulator"]:
            command = ["node", RUN_BATCH, "--emulator", target["emulator"], "--drive", drive, "--conf", "dosbox.conf",
                       "--seconds", str(timeout)]
        else:
            command = [shutil.which("dosbox"), "-conf", "dosbox.conf", "-exit", "-noconsole"]
        try:
            subprocess.run(command, cwd=drive, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=timeout + 30)
        except subprocess.TimeoutExpired:
            fail(f"{target['name']} at {cycles} cycles did not finish within {timeout} s")
        found = {}
        for name in outputs:
            path = os.path.join(drive, name)
            found[name] = open(path).read() if os.path.exists(path) else None
        return found


def pass_rate(build, cycles, warmup_ticks, measured_ticks, program="OCTA.COM", target=DEBIAN_DOSBOX):
    """Passes per second at `cycles`, and the longest time between two
    passes in 8254 clocks."""
    dos = os.path.join(build, "platform", "dos")
    helpers = os.path.join(build, "bench", "dos")
    out = dosbox_run([os.path.join(dos, program), os.path.join(helpers, "PASSRATE.COM")],
                     [f"PASSRATE {warmup_ticks} {measured_ticks}", os.path.splitext(program)[0]], cycles,
                     ["PASSES.TXT"], timeout=120 + 2 * measured_ticks / TICKS_PER_SECOND, target=target)
    text = out["PASSES.TXT"]
    if not text:
        fail(f"PASSRATE.COM wrote no PASSES.TXT in {target['name']} at {cycles} cycles")
    passes, ticks, longest = (int(v) for v in text.split())
    return dict(rate=passes * TICKS_PER_SECOND / ticks, longest=longest,
                holds=longest < MISSED_PASS_CLOCKS)


def sweep(build, settings, seconds, jobs, target):
    """pass_rate for each setting. The runs go side by side: with fixed
    cycles the emulator keeps emulated time, which is what the count and
    the timing are made against, whatever else the host does."""
    measured_ticks = max(1, round(seconds * TICKS_PER_SECOND))
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        rates = pool.map(lambda c: pass_rate(build, c, 18, measured_ticks, target=target), settings)
        return dict(zip(settings, rates))


def strict_threshold(build, coarse, seconds, strict_seconds, jobs, target=DEBIAN_DOSBOX):
    """The sweep over `coarse` and the fewest cycles, on a grid of
    STRICT_GRID, from which every setting held over `strict_seconds`: between
    the last coarse setting that missed a pass and the first that held, one
    round of `jobs` settings spread evenly, then the grid between the last
    of those that missed and the first that held (None when no coarse
    setting held). Returns (coarse results, strict results, threshold)."""
    rates = sweep(build, coarse, seconds, jobs, target)
    holding = [c for c in coarse if rates[c]["holds"] and all(rates[d]["holds"] for d in coarse if d > c)]
    if not holding:
        return rates, {}, None
    high = holding[0]
    below = [c for c in coarse if c < high]
    low = below[-1] if below else high - jobs * STRICT_GRID

    def grid(lo, hi, step):
        return sorted({c // STRICT_GRID * STRICT_GRID for c in range(lo + step, hi + 1, step)} - {lo})

    first_round = sorted(set(grid(low, high, max(STRICT_GRID, (high - low) // jobs))) | {high})
    strict = sweep(build, first_round, strict_seconds, jobs, target)
    missed = [c for c in strict if not strict[c]["holds"]]
    low = max(missed) if missed else low
    high = min(c for c in strict if c > low)
    strict.update(sweep(build, [c for c in grid(low, high, STRICT_GRID) if c not in strict], strict_seconds, jobs,
                        target))
    threshold = None
    for c in sorted(strict, reverse=True):
        if not strict[c]["holds"]:
            break
        threshold = c
    return rates, strict, threshold


def profile(build, cycles, target=DEBIAN_DOSBOX):
    """OCTAPROF.COM at `cycles`: per part, the mean and longest pass in
    milliseconds and in cycles."""
    out = dosbox_run([os.path.join(build, "bench", "dos", "OCTAPROF.COM")], ["OCTAPROF"], cycles,
                     ["PROFILE.TXT"], target=target)
    text = out["PROFILE.TXT"]
    if not text:
        fail(f"OCTAPROF.COM wrote no PROFILE.TXT in {target['name']} at {cycles} cycles")
    lines = [l.split() for l in text.splitlines() if l.strip()]
    parts = {}
    for name, total, longest, count in lines[1:]:
        mean_ms = int(total) / int(count) / PIT_HZ * 1000
        longest_ms = int(longest) / PIT_HZ * 1000
        parts[name] = dict(mean_ms=mean_ms, longest_ms=longest_ms,
                           mean_cycles=mean_ms * cycles, longest_cycles=longest_ms * cycles)
    return parts


# --- 4. size ------------------------------------------------------------------

def com_sections(map_path):
    sections = {}
    with open(map_path) as f:
        for line in f:
            m = re.match(r"^(\.text|\.rodata|\.data|\.bss)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", line)
            if m:
                sections[m.group(1)] = int(m.group(3), 16)
    return sections


def map_symbol(map_path, name):
    with open(map_path) as f:
        for line in f:
            m = re.match(r"^\s+0x([0-9a-f]+)\s+" + re.escape(name) + r" = ", line)
            if m:
                return int(m.group(1), 16)
    fail(f"no {name} in {map_path}")


# --- 5. memory ----------------------------------------------------------------

def record_rss(build, frames):
    """Peak resident set of one octa --record run, in KiB. GNU time runs it:
    the kernel's figure for a child includes what it held as a fork of its
    parent before the exec, so the parent must be small."""
    octa = os.path.join(build, "frontend", "octa")
    with tempfile.TemporaryDirectory(prefix="octa-bench-") as work:
        report = os.path.join(work, "time.txt")
        run = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, octa, "--record",
                              os.path.join(work, "x.png"), "--frames", str(frames)],
                             capture_output=True, text=True)
        if run.returncode != 0:
            fail(f"octa --record --frames {frames} ended with {run.returncode}: {run.stderr}")
        with open(report) as f:
            return int(f.read().split()[-1])


def rss_growth(build, frames):
    """Peak RSS of one octa --record run, sampled from /proc/PID/status
    (VmHWM, this process's own since its exec) every 0.1 s: the value a
    quarter of the way through the run and the last one before it ended, in
    KiB. Within one process the figure has none of the run-to-run noise."""
    octa = os.path.join(build, "frontend", "octa")
    with tempfile.TemporaryDirectory(prefix="octa-bench-") as work:
        p = subprocess.Popen([octa, "--record", os.path.join(work, "x.png"), "--frames", str(frames)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        start = time.monotonic()
        samples = []
        while p.poll() is None:
            try:
                with open(f"/proc/{p.pid}/status") as f:
                    hwm = [int(l.split()[1]) for l in f if l.startswith("VmHWM:")]
            except (FileNotFoundError, ProcessLookupError):
                break
            if hwm:
                samples.append((time.monotonic() - start, hwm[0]))
            time.sleep(0.1)
        if p.wait() != 0 or len(samples) < 8:
            fail(f"octa --record --frames {frames} ended with {p.returncode} after {len(samples)} samples")
        quarter = samples[-1][0] / 4
        early = next(k for t, k in samples if t >= quarter)
        return early, samples[-1][1]


def stack_depth(build, cycles, seconds):
    helpers = os.path.join(build, "bench", "dos")
    start = map_symbol(os.path.join(helpers, "OCTASTK.COM.map"), "__bss_end")
    ticks = max(1, round(seconds * TICKS_PER_SECOND))
    out = dosbox_run([os.path.join(helpers, n) for n in ("OCTASTK.COM", "STACKHWM.COM", "PASSRATE.COM")],
                     [f"STACKHWM {start:X}", f"PASSRATE 18 {ticks}", "OCTASTK"], cycles, ["STACK.TXT"])
    text = out["STACK.TXT"]
    if not text:
        fail("STACKHWM.COM wrote no STACK.TXT")
    depth, lowest = (int(v) for v in text.split())
    if lowest <= start:
        fail("the stack reached the end of .bss (or the fill did not happen)")
    return depth, 0xFFFE - start


# --- the table ------------------------------------------------------------------

def window_rows(row, build, args):
    octa = args.octa or os.path.join(build, "frontend", "octa")
    for size in WINDOW_SIZES:
        width, height, _ = size
        print(f"measuring: CPU in a {width}x{height} window, {args.window_repeats} x "
              f"{args.window_seconds:g} s", file=sys.stderr)
        # On a shared machine a program now and then loses its display
        # or is ended from outside: such a run is made again.
        for attempt in range(3):
            try:
                samples, passes = window_cpu(build, octa, size, args.window_seconds, args.window_repeats)
                break
            except WindowRunFailed as e:
                if attempt == 2:
                    fail(str(e))
                print(f"bench: {e}; once more", file=sys.stderr)
        item = f"2 window {width}x{height}"
        what = {"octa": "octa", "dosbox": "DOSBox with OCTA.COM, cycles=auto",
                "floor": "floor: whole frames", "floorBox": f"floor: a {FLOOR_BOX} box"}
        total = {n: [sum(s[n][:2]) for s in samples] for n in WINDOW_PROGRAMS}
        rate = {n: median(s[n][2] for s in samples) for n in WINDOW_PROGRAMS}
        for name in WINDOW_PROGRAMS:
            client = median(s[name][0] for s in samples)
            server = median(s[name][1] for s in samples)
            goal, met = "", None
            if name == "octa" and width == 960:
                goal, met = "client <= 0.05", client <= 0.05
            row(item, f"{what[name]}: CPU s per s, client + X server", f"{client:.4f} + {server:.4f} = "
                f"{median(total[name]):.4f}, {rate[name]:.2f} frames/s", goal, met)
        row(item, "DOSBox: passes/s (PASSRATE.COM, the same seconds), longest pass",
            f"{passes['rate']:.2f}, {passes['longest'] / PIT_HZ * 1000:.1f} ms", "70, none missed",
            passes["longest"] < MISSED_PASS_CLOCKS)
        for other, goal in (("dosbox", 0.25), ("floor", None), ("floorBox", None)):
            ratios = [a / b if b else float("inf") for a, b in zip(total["octa"], total[other])]
            m = median(ratios)
            value = f"{m:.3f} ({min(ratios):.3f}-{max(ratios):.3f})"
            if goal is None:
                row(item, f"octa / {what[other]}", value)
            else:
                both = min(rate["octa"], rate[other]) >= SHOWN_AT_REFRESH
                row(item, f"octa / {what[other]}, both at 70 frames/s", value, f"<= {goal:g}",
                    m <= goal and both)


def size_row(row, build):
    com = os.path.join(build, "platform", "dos", "OCTA.COM")
    size = os.path.getsize(com)
    sections = com_sections(com + ".map")
    row("4 size", "OCTA.COM", f"{size:,} bytes (code {sections.get('.text', 0):,}, constant data "
        f"{sections.get('.rodata', 0):,}, data {sections.get('.data', 0):,})", "<= 4096", size <= 4096)


def stack_row(row, build, args):
    depth, room = stack_depth(build, 10000, args.dos_seconds)
    row("5 memory", "OCTA.COM deepest stack use", f"{depth:,} bytes of {room:,} free below FFFEh")


def dos_rows(row, build, coarse, profile_cycles, args):
    """Item 3 for every target of DOS_TARGETS, all measured side by side."""
    print(f"measuring: DOS passes per second over the cycle sweep, then the strict threshold, in "
          f"{len(DOS_TARGETS)} emulator settings side by side", file=sys.stderr)
    with concurrent.futures.ThreadPoolExecutor(len(DOS_TARGETS)) as pool:
        found = list(pool.map(lambda t: strict_threshold(build, coarse, args.dos_seconds, args.strict_seconds,
                                                         args.jobs, t), DOS_TARGETS))

    def results(found):
        return ", ".join(f"{c}: {found[c]['rate']:.2f}{'' if found[c]['holds'] else ' (missed)'}"
                         for c in sorted(found))

    thresholds = []
    for target, (rates, grid, threshold) in zip(DOS_TARGETS, found):
        name = target["name"]
        settings = sorted(rates)
        for i in range(0, len(settings), 5):
            chunk = settings[i:i + 5]
            row("3 DOS", f"{name}: passes/s at cycles=fixed {chunk[0]}-{chunk[-1]} (386, normal core), "
                f"{args.dos_seconds:g} s", results({c: rates[c] for c in chunk}))
        if grid:
            row("3 DOS", f"{name}: passes/s on the grid, {args.strict_seconds:g} s each", results(grid))
            longest = max(grid[c]["longest"] for c in grid if threshold and c >= threshold) if threshold else None
            if longest:
                row("3 DOS", f"{name}: longest time between two passes from the threshold on",
                    f"{longest / FRAME_CLOCKS:.2f} frames")
        thresholds.append(f"{threshold:,}" if threshold else f"none up to {max(rates):,}")
        if target.get("vmemdelay"):
            row("3 DOS", f"{name}: fewest cycles with no pass missed over {args.strict_seconds:g} s",
                thresholds[-1])
        else:
            goal = 1900 if target["emulator"] != "dosbox-x" and target["machine"] == "svga_s3" else 2000
            row("3 DOS", f"{name}: fewest cycles with no pass missed over {args.strict_seconds:g} s",
                thresholds[-1], f"<= {goal}", threshold is not None and threshold <= goal)
    # The same thresholds in pairs: each emulator with svga_s3 / vgaonly,
    # then DOSBox-X's vmemdelay of 300 / 1,000 ns.
    row("3 DOS", "fewest cycles, side by side: DOSBox 0.74; DOSBox; DOSBox-X (each svga_s3 / vgaonly); "
        "DOSBox-X, vmemdelay 300 / 1000 ns", "; ".join(" / ".join(thresholds[i:i + 2]) for i in range(0, 8, 2)))

    print("measuring: where the time of a DOS pass goes", file=sys.stderr)
    runs = [(t, c) for t in PROFILE_TARGETS for c in profile_cycles]
    with concurrent.futures.ThreadPoolExecutor(len(runs)) as pool:
        profiles = dict(zip([(t["name"], c) for t, c in runs], pool.map(lambda r: profile(build, r[1], r[0]), runs)))
    described = {
        "wait": "page flip + retrace wait",
        "background": "background",
        "solid": "solid (transform, shading, faces)",
        "rest": "animation step, toggle, key test",
        "busy": "all but the wait",
        "unturnedSolid": "solid at angles (0, 0, 0)",
        "unturnedFaces": "its 4 faces alone (fillTriangle)",
    }
    at = " / ".join(f"N={c}" for c in profile_cycles)
    for target in PROFILE_TARGETS:
        name = target["name"]
        for part, text in described.items():
            if any(part not in profiles[(name, c)] for c in profile_cycles):
                continue
            mean = " / ".join(f"{profiles[(name, c)][part]['mean_cycles']:,.0f}" for c in profile_cycles)
            longest = " / ".join(f"{profiles[(name, c)][part]['longest_cycles']:,.0f}" for c in profile_cycles)
            row("3 DOS", f"{name}: pass, cycles at {at}: {text}", f"mean {mean}, longest {longest}")
        for c in profile_cycles:
            busy = profiles[(name, c)]["busy"]["longest_cycles"]
            row("3 DOS", f"{name}: the longest pass at N={c} fits a frame from", f"N = {busy * REFRESH_HZ / 1000:,.0f}")
    first = PROFILE_TARGETS[0]["name"]
    for target in PROFILE_TARGETS[1:]:
        name = target["name"]
        ratios = ", ".join(f"{part} {profiles[(name, profile_cycles[0])][part]['mean_cycles'] / profiles[(first, profile_cycles[0])][part]['mean_cycles']:.2f}"
                           for part in ("background", "solid", "busy"))
        row("3 DOS", f"{name} / {first}, mean cycles at N={profile_cycles[0]}", ratios)


def print_table(rows):
    header = ("item", "measure", "value", "goal", "met")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(5)]
    print("  ".join(h.ljust(w) for h, w in zip(header, widths)))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print("  ".join(v.ljust(w) for v, w in zip(r, widths)).rstrip())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--window-seconds", type=float, default=4)
    parser.add_argument("--window-repeats", type=int, default=5)
    parser.add_argument("--octa", help="the octa to measure in the window (default: the build's)")
    parser.add_argument("--dos-seconds", type=float, default=5)
    parser.add_argument("--strict-seconds", type=float, default=30,
                        help="how long each setting of the strict threshold's grid runs")
    parser.add_argument("--cycles", default="500,1000,1500,2000,3000,4000,5000,7500,10000")
    parser.add_argument("--profile-cycles", default="3000,10000")
    parser.add_argument("--jobs", type=int, default=max(1, min(8, (os.cpu_count() or 2) // 2)))
    parser.add_argument("--dos-jobs", type=int, default=max(1, min(12, (os.cpu_count() or 2) - 2)),
                        help="emulator runs at once, over all the DOS measurements")
    parser.add_argument("--dos-only", action="store_true", help="items 3 and 4 and the stack depth alone")
    parser.add_argument("--skip-window", action="store_true", help="leave out item 2 (no Xvfb)")
    parser.add_argument("--window-only", action="store_true", help="item 2 alone")
    parser.add_argument("--terminal-seconds", type=float, default=10)
    parser.add_argument("--terminal-before", metavar="OCTA", help="another octa to measure beside this one in item 6")
    parser.add_argument("--terminal-only", action="store_true", help="item 6 alone")
    parser.add_argument("--web-only", action="store_true", help="item 7 alone")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    coarse = sorted(int(c) for c in args.cycles.split(","))
    profile_cycles = [int(c) for c in args.profile_cycles.split(",")]

    rows = []
    global emulator_slots
    emulator_slots = threading.Semaphore(args.dos_jobs)

    def row(item, what, value, goal="", met=None):
        rows.append((item, what, value, goal, "" if met is None else ("yes" if met else "NO")))

    if args.terminal_only:
        print(f"measuring: octa --terminal, {args.terminal_seconds:g} s each", file=sys.stderr)
        terminal_rows(row, build, args.terminal_before, args.terminal_seconds)
        print_table(rows)
        return 0

    if args.web_only:
        print("measuring: the web page", file=sys.stderr)
        web_rows(row, build)
        print_table(rows)
        return 0

    if args.window_only:
        window_rows(row, build, args)
        print_table(rows)
        return 0

    if args.dos_only:
        dos_rows(row, build, coarse, profile_cycles, args)
        size_row(row, build)
        stack_row(row, build, args)
        print_table(rows)
        return 0

    print("measuring: native frame cost", file=sys.stderr)
    ns = frame_cost(build)
    floor = ns["floorFill"] + ns["floorPalette"]
    for case in ("background", "solid", "scanoutRgb", "frame"):
        row("1 frame", f"{case} on the model", f"{ns[case] / 1000:.1f} us")
    row("1 frame", "floor: fill 64,000 bytes + 64,000 indices to RGBA",
        f"{floor / 1000:.1f} us ({ns['floorFill'] / 1000:.1f} + {ns['floorPalette'] / 1000:.1f})")
    ratio = ns["frame"] / floor
    row("1 frame", "whole frame / floor", f"{ratio:.2f}", "<= 2", ratio <= 2)

    if not args.skip_window:
        window_rows(row, build, args)

    dos_rows(row, build, coarse, profile_cycles, args)

    size_row(row, build)

    print("measuring: memory", file=sys.stderr)
    # Peak RSS of separate runs wanders by some hundreds of KiB from run to
    # run, so the least of three of each is shown; whether anything grows
    # with the passes is judged within one run.
    with concurrent.futures.ThreadPoolExecutor(6) as pool:
        runs = list(pool.map(lambda n: (n, record_rss(build, n)), [3600, 360] * 3))
    rss_long = min(k for n, k in runs if n == 3600)
    rss_short = min(k for n, k in runs if n == 360)
    row("5 memory", "octa --record: peak RSS, 3600 passes vs 360 (least of 3 runs)",
        f"{rss_long:,} KiB vs {rss_short:,} KiB")
    early, late = rss_growth(build, 3600)
    row("5 memory", "octa --record 3600 passes: peak RSS at pass ~900 -> at the end",
        f"{early:,} KiB -> {late:,} KiB", "no growth", late - early <= RSS_SLACK_KIB)
    stack_row(row, build, args)

    print(f"measuring: octa --terminal, {args.terminal_seconds:g} s each", file=sys.stderr)
    terminal_rows(row, build, args.terminal_before, args.terminal_seconds)

    print("measuring: the web page", file=sys.stderr)
    web_rows(row, build)

    print_table(rows)
    return 0


if __name__ == "__main__":
    sys.exit(main())
