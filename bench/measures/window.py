"""2. CPU seconds per wall second of showing the demo in a window, at 640x480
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
   server, per repetition: the median and the range."""
import contextlib
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

import dosbox
from measures.common import MISSED_PASS_CLOCKS, PIT_HZ, TICKS_PER_SECOND, fail, median, stop

# Window sizes measured: octa's --scale, DOSBox's scaler, both with the 4:3
# shape.
WINDOW_SIZES = [(640, 480, 2), (960, 720, 3)]
# The mean area in which one frame of the demo differs from the one before
# over its 360-pass cycle (the solid where it is and where it was).
FLOOR_BOX = "138x113"
WINDOW_PROGRAMS = ["octa", "dosbox", "floor", "floorBox"]
# Frames shown a second that count as every one of the 70.086.
SHOWN_AT_REFRESH = 69.5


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


def window_cpu(build, octa, size, seconds, repeats):
    """Showing the demo in a window of `size` = (width, height, scale):
    for each of WINDOW_PROGRAMS, per repetition, (client CPU, X server CPU,
    frames shown per second); and DOSBox's passes per second and the
    longest time between two of them in 8254 clocks (PASSRATE.COM)."""
    width, height, scale = size
    debian_dosbox = shutil.which("dosbox")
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
            f.write(dosbox.config(sections={"render": {"aspect": "true", "scaler": f"normal{scale}x"}}, drive=drive,
                                  autoexec=("c:", f"PASSRATE 36 {counted}", "OCTA"), exit=False))
        commands = {
            "octa": [octa, "--scale", str(scale)],
            "dosbox": [debian_dosbox, "-conf", conf, "-noconsole"],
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



def rows(row, build, args):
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

