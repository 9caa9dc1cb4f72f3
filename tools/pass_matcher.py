#!/usr/bin/env python3
"""Tells which pass of the demo a picture an emulator showed is: the
native build's page of each pass (octa_native_frames --pictures), made
into the RGB an emulator shows of it, by the hash of that RGB.

An emulator's DAC turns a 6-bit level c into 8 bits its own way:
  qemu           (c << 2) | (c & 1) * 3
  dosbox         (c << 2) | (c >> 4)      (DOSBox and DOSBox-X)
  dosbox-rgb565  dosbox's, as the WebAssembly DOSBox hands a plain VGA's
                 (vgaonly) frames over, in RGB565: red and blue keep the
                 top 5 bits of each 8-bit level, green the top 6
and may show each pixel of 320x200 as a block of SX by SY. The program's
palette is four ramps of 64 levels, blue, green, red and yellow. The blank
page that is on screen before pass 0 is pass -1. The animation repeats
every 360 passes, so one picture stands for several passes; follow()
takes, of the passes a picture stands for, the first one from the last
pass shown on, which is how a run of pictures is read in order.

As a module (run-qemu): Matcher(native, work, dac="qemu"), its passes(grab)
and follow(). As a program (whole_frames.js), on 320x200 pictures:

  pass_matcher.py table --native TOOL --dac DAC --passes N --out FILE
      writes FILE, a JSON object of the SHA-1 (hex) of each picture's RGB
      to the passes that drew it, for passes 0 to N - 1 and the blank page
  pass_matcher.py follow --table FILE
      reads a JSON list of SHA-1s (hex) on its input, of the pictures in
      the order shown, and writes a JSON list of the pass each stands for
      after the one before (null for a picture that is no pass's)
"""
import argparse
import hashlib
import json
import os
import subprocess
import sys
import tempfile

WIDTH, HEIGHT = 320, 200
PAGE = WIDTH * HEIGHT
CYCLE = 360                         # passes before the animation repeats


def _dosbox(c):
    return c << 2 | c >> 4


# Each DAC's 8-bit value of a 6-bit level for red, green and blue.
DACS = {
    "qemu": (lambda c: c << 2 | (c & 1) * 3,) * 3,
    "dosbox": (_dosbox,) * 3,
    "dosbox-rgb565": (lambda c: _dosbox(c) & 0xF8, lambda c: _dosbox(c) & 0xFC, lambda c: _dosbox(c) & 0xF8),
}
# The channels (red 0, green 1, blue 2) each ramp of 64 colours lights.
RAMPS = [(2,), (1,), (0,), (0, 1)]


class Fault(Exception):
    pass


def native_pages(native, count, work):
    """The page (320x200 colour indices) of passes 0 to count - 1, as the
    native build draws them; it ends a run of --pictures with status 35."""
    path = os.path.join(work, "passes.bin")
    run = subprocess.run([native, "--pictures", path, str(count)], capture_output=True, text=True)
    if run.returncode != 35:
        raise Fault(f"{native} ended with {run.returncode}: {run.stderr.strip()}")
    with open(path, "rb") as f:
        data = f.read()
    os.unlink(path)
    if len(data) != PAGE * count:
        raise Fault(f"{native} wrote {len(data)} bytes for {count} pages")
    return [data[PAGE * n:PAGE * (n + 1)] for n in range(count)]


def channel_tables(dac):
    """For each of red, green and blue, a 256-byte table from colour index
    to the channel's 8-bit value."""
    levels = DACS[dac]
    channels = [bytearray(256) for _ in range(3)]
    for i in range(256):
        bank, c = divmod(i, 64)
        for channel in RAMPS[bank]:
            channels[channel][i] = levels[channel](c)
    return [bytes(c) for c in channels]


def rgb(page, channels, scale_x=1, scale_y=1):
    """The RGB bytes of a page shown at 320 * scale_x by 200 * scale_y."""
    width = WIDTH * scale_x
    rows = []
    for y in range(HEIGHT):
        line = page[WIDTH * y:WIDTH * (y + 1)]
        row = bytearray(3 * width)
        for c in range(3):
            plane = line.translate(channels[c])
            for k in range(scale_x):
                row[3 * k + c::3 * scale_x] = plane
        rows += [bytes(row)] * scale_y
    return b"".join(rows)


def table(pages, channels, scale_x=1, scale_y=1):
    """The SHA-1 of each page's RGB to the passes that drew it, the blank
    page's to [-1]."""
    known = {hashlib.sha1(rgb(bytes(PAGE), channels, scale_x, scale_y)).digest(): [-1]}
    for n, page in enumerate(pages):
        known.setdefault(hashlib.sha1(rgb(page, channels, scale_x, scale_y)).digest(), []).append(n)
    return known


def shown_pass(candidates, last):
    """The pass a picture stands for, of the passes that drew it: the first
    one from `last` on, counting the animation's repeats; the blank page
    (-1) only while no pass has been shown (`last` -1); None for a picture
    that is no pass's."""
    best = None
    for n in candidates:
        if n < 0:
            if last < 0:
                best = -1 if best is None else best
            continue
        k = max(0, -(-(last - n) // CYCLE))
        p = n + k * CYCLE
        best = p if best is None else min(best, p)
    return best


def follow(candidate_lists, last=-1):
    """The pass each picture of a run stands for, in order, each from the
    one before on (None where a picture is no pass's)."""
    shown = []
    for candidates in candidate_lists:
        p = shown_pass(candidates, last)
        if p is not None:
            last = p
        shown.append(p)
    return shown


class Matcher:
    """The pictures of a cycle of passes in an emulator's RGB, at whatever
    scale its grabs come in."""

    def __init__(self, native, work, dac="qemu", passes=CYCLE):
        self.pages = native_pages(native, passes, work)
        self.channels = channel_tables(dac)
        self.scale = None
        self.known = {}

    def passes(self, grab):
        """The passes whose picture the grab (width, height, RGB bytes) is;
        an empty list: none."""
        width, height, data = grab
        if (width, height) != self.scale:
            if width % WIDTH or height % HEIGHT:
                raise Fault(f"a picture of {width}x{height}, no multiple of {WIDTH}x{HEIGHT}")
            self.scale = (width, height)
            self.known = table(self.pages, self.channels, width // WIDTH, height // HEIGHT)
        return self.known.get(hashlib.sha1(data).digest(), [])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    make = commands.add_parser("table")
    make.add_argument("--native", required=True)
    make.add_argument("--dac", required=True, choices=sorted(DACS))
    make.add_argument("--passes", type=int, default=CYCLE)
    make.add_argument("--out", required=True)
    read = commands.add_parser("follow")
    read.add_argument("--table", required=True)
    args = parser.parse_args()
    try:
        if args.command == "table":
            with tempfile.TemporaryDirectory(prefix="octa-passes-") as work:
                pages = native_pages(args.native, args.passes, work)
            known = table(pages, channel_tables(args.dac))
            with open(args.out, "w") as f:
                json.dump({key.hex(): passes for key, passes in known.items()}, f)
        else:
            with open(args.table) as f:
                known = json.load(f)
            hashes = json.load(sys.stdin)
            json.dump(follow([known.get(h, []) for h in hashes]), sys.stdout)
    except Fault as e:
        print(f"pass_matcher: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
