"""3. DOS speed: passes per second of OCTA.COM as a 386 (normal core) at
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
   the 8254, in each of the three emulators."""
import concurrent.futures
import os
import sys

from measures.common import FRAME_CLOCKS, MISSED_PASS_CLOCKS, PIT_HZ, REFRESH_HZ, TICKS_PER_SECOND, fail
from measures.dos_runs import DEBIAN_DOSBOX, DOS_TARGETS, dosbox_run

STRICT_GRID = 25
# The three emulators of the per-part profile, each with its default machine.
PROFILE_TARGETS = [DOS_TARGETS[0], DOS_TARGETS[2], DOS_TARGETS[4]]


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


def rows(row, build, args):
    """Item 3 for every target of DOS_TARGETS, all measured side by side."""
    coarse = sorted(int(c) for c in args.cycles.split(","))
    profile_cycles = [int(c) for c in args.profile_cycles.split(",")]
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

