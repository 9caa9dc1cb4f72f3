"""7. The web page in headless Chromium (bench/web/measure.mjs): the weight
   of its files, plain and gzipped; the time from navigation start to the
   first picture beside the time to the end of the load event (the median
   of five cold loads), and the inspector's first picture; passes per
   second over ten seconds; one pass run flat out in WebAssembly; CPU
   seconds per second of all the browser's processes in a 1280x800 window,
   each case in a fresh browser, the cases one after another in each of
   three rounds: the page playing beside a plain canvas animation of its
   picture's size, the inspector playing, the text screen after the key
   and the inspector paused beside an idle page. Ratios are per round:
   the median and the range."""
import json
import os
import subprocess
import sys

from measures.common import REFRESH_HZ, fail


def web_page(build):
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web", "measure.mjs")
    run = subprocess.run(["node", script, os.path.join(build, "web", "site")], capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"bench/web/measure.mjs failed:\n{run.stderr}")
    return json.loads(run.stdout)


def rows(row, build, args):
    print("measuring: the web page", file=sys.stderr)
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

