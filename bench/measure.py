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
import os
import sys
import threading

# The house's tools (tools/, at the top of the tree), which the measurements
# share with the tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))

from measures import dos, dos_runs, frame, memory, size, terminal, web, window  # noqa: E402
from measures.common import Table  # noqa: E402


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
    dos_runs.emulator_slots = threading.Semaphore(args.dos_jobs)
    table = Table()
    row = table.row

    # Each of the --…-only options measures its items alone; without one,
    # every item in the order of the table.
    if args.terminal_only:
        measures = [terminal]
    elif args.web_only:
        measures = [web]
    elif args.window_only:
        measures = [window]
    elif args.dos_only:
        measures = [dos, size, memory.stack_row]
    else:
        measures = [frame] + ([] if args.skip_window else [window]) + [dos, size, memory, terminal, web]
    for measure in measures:
        (measure if callable(measure) else measure.rows)(row, build, args)
    table.print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
