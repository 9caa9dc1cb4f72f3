"""What the measurements share: the clocks of a PC, the end of a run that
went wrong, stopping a process, the median, and the table they fill."""
import signal
import subprocess
import sys

TICKS_PER_SECOND = 1193182 / 65536      # BIOS tick, 18.2065 Hz
PIT_HZ = 1193182
REFRESH_HZ = 25175000 / (800 * 449)     # mode 13h on a VGA: 70.086 Hz
# A setting holds the refresh rate when no pass missed its retrace: a miss
# puts two frames between two passes, a pass on time one (give or take the
# difference between the two passes' drawing times).
FRAME_CLOCKS = PIT_HZ / REFRESH_HZ
MISSED_PASS_CLOCKS = 1.5 * FRAME_CLOCKS


def fail(message):
    print(f"bench: {message}", file=sys.stderr)
    sys.exit(1)


def stop(process, timeout=5):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return process.returncode


def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


class Table:
    """The rows the measurements add, each (item, measure, value, goal,
    met), printed as one table in the order they came."""

    def __init__(self):
        self.rows = []

    def row(self, item, what, value, goal="", met=None):
        self.rows.append((item, what, value, goal, "" if met is None else ("yes" if met else "NO")))

    def print(self):
        rows = self.rows
        header = ("item", "measure", "value", "goal", "met")
        widths = [max(len(r[i]) for r in rows + [header]) for i in range(5)]
        print("  ".join(h.ljust(w) for h, w in zip(header, widths)))
        print("  ".join("-" * w for w in widths))
        for r in rows:
            print("  ".join(v.ljust(w) for v, w in zip(r, widths)).rstrip())
