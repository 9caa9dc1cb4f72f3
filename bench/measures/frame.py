"""1. Native frame cost: octa_bench's frame cases against the floor in the
   same binary (the median of five repetitions each)."""
import json
import os
import subprocess
import sys

from measures.common import fail

FRAME_CASES = ["background", "solid", "scanoutRgb", "frame", "floorFill", "floorPalette"]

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



def rows(row, build, args):
    print("measuring: native frame cost", file=sys.stderr)
    ns = frame_cost(build)
    floor = ns["floorFill"] + ns["floorPalette"]
    for case in ("background", "solid", "scanoutRgb", "frame"):
        row("1 frame", f"{case} on the model", f"{ns[case] / 1000:.1f} us")
    row("1 frame", "floor: fill 64,000 bytes + 64,000 indices to RGBA",
        f"{floor / 1000:.1f} us ({ns['floorFill'] / 1000:.1f} + {ns['floorPalette'] / 1000:.1f})")
    ratio = ns["frame"] / floor
    row("1 frame", "whole frame / floor", f"{ratio:.2f}", "<= 2", ratio <= 2)
