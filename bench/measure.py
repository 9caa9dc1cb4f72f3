#!/usr/bin/env python3
"""Measures octa and OCTA.COM and prints one table; bench/run builds what
this needs and calls it.

Usage: measure.py --build DIR [--window-seconds S] [--window-repeats R]
                  [--octa FILE] [--dos-seconds S] [--cycles N,N,...]
                  [--skip-window] [--window-only]
                  [--terminal-seconds S] [--terminal-before OCTA] [--terminal-only]
                  [--web-only] [--dos-only] [--dos-jobs N]

The items, one module each under bench/measures, say what they measure
(python3 measure.py --help lists them).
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

# The table's items in its order; each module's first lines say what it
# measures.
ITEMS = [frame, window, dos, size, memory, terminal, web]


def main():
    head = __doc__[:__doc__.index("The items, one module each")]
    parser = argparse.ArgumentParser(description=head + "\n".join(item.__doc__ for item in ITEMS) + "\n",
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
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
        measures = [item for item in ITEMS if not (args.skip_window and item is window)]
    for measure in measures:
        (measure if callable(measure) else measure.rows)(row, build, args)
    table.print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
