#!/usr/bin/env python3
"""Videos, side by side in one run: `octa --record cycle.mp4` against the
two-step route (octa --record cycle.png, then the ffmpeg program blowing
it up to 1600x1200 with the same codec, quality and matrix), and the three
video formats on their own. Prints a row each: frames a second encoded,
bytes a second of video, and PSNR at the blocks' centres against octa's
animated PNG (the model's frames, losslessly); then the ratios of octa's
route to the two-step one.

usage: bench/video.py --build DIR [--repeats N]"""
import argparse
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

FRAMES = 360  # the whole cycle
SECONDS = FRAMES * 1796 / 125875  # of video
WANTED = [0, 90, 180, 270]  # frames whose PSNR is measured

# The same encoder settings octa uses (frontend/files/video_writer.cpp), for
# the ffmpeg program's route.
X264 = ["-c:v", "libx264", "-profile:v", "high", "-preset", "fast", "-crf", "18"]
TAGS = ["-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"]
BLOW_UP = "scale=1600:1200:flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv420p"


def timed(args):
    start = time.monotonic()
    subprocess.run(args, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def native_pictures(apng):
    """WANTED's frames as 320x200 RGB, from octa's animated PNG (lossless,
    and proven against the model's frames by the tests), decoded by Pillow."""
    from PIL import Image
    pictures = []
    with Image.open(apng) as im:
        for n in WANTED:
            im.seek(n)
            pictures.append(im.convert("RGB").tobytes())
    return pictures


def psnr(path, pictures):
    """The PSNR of WANTED's frames, decoded by ffmpeg, at the blocks' centres."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vf",
                          "select=" + "+".join("eq(n\\,%d)" % n for n in WANTED), "-vsync", "0", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], check=True, capture_output=True).stdout
    size = 1600 * 1200 * 3
    error = 0
    for n, picture in enumerate(pictures):
        frame = raw[n * size:(n + 1) * size]
        for j in range(200):
            row = frame[(6 * j + 3) * 4800:(6 * j + 4) * 4800]
            for c in range(3):
                got = row[6 + c::15]
                want = picture[j * 960 + c:(j + 1) * 960:3]
                error += sum((a - b) ** 2 for a, b in zip(got, want))
    return math.inf if error == 0 else 10 * math.log10(255 ** 2 * 192000 * len(pictures) / error)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()
    octa = os.path.join(args.build, "frontend/octa")
    with tempfile.TemporaryDirectory() as d:
        out = lambda name: os.path.join(d, name)
        times = {"octa mp4": [], "two-step mp4": [], "octa webm": [], "octa mkv": []}
        # A run first that is not counted (caches, the libraries' first
        # load); then alternated, so that the machine's load falls on all
        # alike.
        timed([octa, "--record", out("cycle.mp4")])
        for _ in range(args.repeats):
            times["octa mp4"].append(timed([octa, "--record", out("cycle.mp4")]))
            times["two-step mp4"].append(
                timed([octa, "--record", out("cycle.png")]) +
                timed(["ffmpeg", "-v", "error", "-y", "-i", out("cycle.png"), "-vf", BLOW_UP] + X264 + TAGS +
                      [out("route.mp4")]))
            times["octa webm"].append(timed([octa, "--record", out("cycle.webm")]))
            times["octa mkv"].append(timed([octa, "--record", out("cycle.mkv")]))
        files = {"octa mp4": "cycle.mp4", "two-step mp4": "route.mp4", "octa webm": "cycle.webm",
                 "octa mkv": "cycle.mkv"}
        pictures = native_pictures(out("cycle.png"))
        rows = []
        for what, name in files.items():
            seconds = statistics.median(times[what])
            size = os.path.getsize(out(name))
            rows.append((what, FRAMES / seconds, size / SECONDS, psnr(out(name), pictures), seconds, size))
    print("%-14s %12s %14s %10s" % ("video", "frames/s", "bytes/s", "PSNR dB"))
    for what, fps, rate, quality, _, _ in rows:
        print("%-14s %12.1f %14.0f %10s" % (what, fps, rate, "exact" if quality == math.inf else "%.1f" % quality))
    octa_row, route_row = rows[0], rows[1]
    pairs = [a / b for a, b in zip(times["octa mp4"], times["two-step mp4"])]
    print("octa mp4 / two-step mp4: time %.2f (%.2f to %.2f, run by run), bytes %.2f, PSNR %+.1f dB" %
          (statistics.median(pairs), min(pairs), max(pairs), octa_row[5] / route_row[5], octa_row[3] - route_row[3]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
