"""5. Peak RSS of octa --record over 3600 passes against 360, and within
   the 3600-pass run from a quarter of the way on to its end; the deepest
   stack use of OCTASTK.COM (OCTA.COM with its stack filled with a pattern)
   as STACKHWM.COM finds it when the program ends."""
import concurrent.futures
import os
import subprocess
import sys
import tempfile
import time

from measures.common import TICKS_PER_SECOND, fail
from measures.dos_runs import dosbox_run
from measures.size import map_symbol

RSS_SLACK_KIB = 64  # a page or sixteen of growth within one run counts as none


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

def stack_row(row, build, args):
    depth, room = stack_depth(build, 10000, args.dos_seconds)
    row("5 memory", "OCTA.COM deepest stack use", f"{depth:,} bytes of {room:,} free below FFFEh")


def rows(row, build, args):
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
