"""octa --record of a video (.mp4, .webm, .mkv): the streams as Debian's
ffprobe reads them, the pictures as its ffmpeg decodes them against the
adapter model's frames, the rate chosen by --fps against the closed form,
and failures that leave nothing behind."""
import json
import math
import os
import pty
import re
import resource
import signal
import subprocess
import sys
import threading
import unittest

import harness
from harness import model_frames, rgb

RATE = (125875, 1796)  # 25175000 / (800 x 449) frames a second, in lowest terms
WIDTH, HEIGHT = 1600, 1200

# What each extension holds: codec, profile, pixel format, colour tags.
FORMATS = {
    "mp4": ("h264", "High", "yuv420p", ("tv", "bt709", "bt709", "bt709")),
    "webm": ("vp9", None, "yuv420p", ("tv", "bt709", "bt709", "bt709")),
    "mkv": ("ffv1", None, "bgr0", ("pc", "gbr", "iec61966-2-1", "bt709")),
}


def probe(path):
    """The video stream and the time of every frame, as ffprobe reads them."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_streams", "-show_entries",
                          "frame=pts_time", "-of", "json", path], capture_output=True, check=True).stdout
    data = json.loads(out)
    return data["streams"][0], [float(f["pts_time"]) for f in data["frames"]]


def decoded(path, only=None, scale=1):
    """Each frame (or those numbered in `only`) as 8-bit RGB, decoded by
    ffmpeg honouring the file's colour tags, read one at a time."""
    args = ["ffmpeg", "-v", "error", "-i", path]
    if only is not None:
        args += ["-vf", "select=" + "+".join("eq(n\\,%d)" % n for n in only), "-vsync", "0"]
    size = WIDTH * HEIGHT * 3 * scale * scale
    p = subprocess.Popen(args + ["-f", "rawvideo", "-pix_fmt", "rgb24", "-"], stdout=subprocess.PIPE)
    try:
        while True:
            frame = p.stdout.read(size)
            if not frame:
                break
            assert len(frame) == size
            yield frame
    finally:
        p.stdout.close()
        p.wait()


def block_centres(frame, scale=1):
    """The pixel at the centre of each 5 x 6 block (times `scale`), as a
    320x200 RGB picture."""
    width, bw, bh = WIDTH * scale, 5 * scale, 6 * scale
    out = bytearray(64000 * 3)
    for j in range(200):
        y = j * bh + bh // 2
        row = frame[y * width * 3:(y + 1) * width * 3]
        for c in range(3):
            out[j * 960 + c:(j + 1) * 960:3] = row[3 * (bw // 2) + c::3 * bw]
    return bytes(out)


def blown_up(picture, scale=1):
    """A 320x200 RGB picture with every pixel a block of 5 x 6 (times `scale`)."""
    bw, bh = 5 * scale, 6 * scale
    rows = []
    for j in range(200):
        row = b"".join(picture[3 * i:3 * i + 3] * bw for i in range(j * 320, (j + 1) * 320))
        rows.append(row * bh)
    return b"".join(rows)


def psnr(a, b):
    error = sum((x - y) ** 2 for x, y in zip(a, b))
    return math.inf if error == 0 else 10 * math.log10(255 ** 2 * len(a) / error)


class Video(harness.InFolder, unittest.TestCase):
    def record(self, name, *args):
        self.assertEqual(harness.run(["--record", self.path(name)] + list(args), harness.environment(),
                                     timeout=240), (0, "", ""))
        return self.path(name)

    def test_each_format_is_the_codec_size_aspect_rate_and_colours_it_says(self):
        count = 12
        for extension, (codec, profile, pixels, colours) in FORMATS.items():
            with self.subTest(extension=extension):
                stream, times = probe(self.record("v." + extension, "--frames", str(count)))
                self.assertEqual((stream["codec_name"], stream["pix_fmt"]), (codec, pixels))
                if profile:
                    self.assertEqual(stream["profile"], profile)
                self.assertEqual((stream["width"], stream["height"]), (WIDTH, HEIGHT))
                self.assertEqual((stream["sample_aspect_ratio"], stream["display_aspect_ratio"]), ("1:1", "4:3"))
                self.assertEqual((stream["color_range"], stream["color_space"], stream["color_transfer"],
                                  stream["color_primaries"]), colours)
                self.assertEqual(len(times), count)
                start = times[0]
                if extension == "mp4":
                    # The rate itself, and every frame at its exact time.
                    self.assertEqual(stream["r_frame_rate"], "%d/%d" % RATE)
                    self.assertEqual(stream["avg_frame_rate"], "%d/%d" % RATE)
                    self.assertEqual(stream["time_base"], "1/%d" % RATE[0])
                    for n, t in enumerate(times):
                        self.assertAlmostEqual(t - start, n * RATE[1] / RATE[0], places=6)
                else:
                    # Matroska keeps times to the millisecond.
                    for n, t in enumerate(times):
                        self.assertLessEqual(abs(t - start - n * RATE[1] / RATE[0]), 0.0005)

    def test_lossless_frames_are_the_models_blown_up_exactly(self):
        # Passes across the cycle, every output pixel compared.
        wanted = [0, 1, 90, 217, 359]
        path = self.record("cycle.mkv")
        expected = model_frames(360, wanted)
        frames = list(decoded(path, wanted))
        self.assertEqual(len(frames), len(wanted))
        for n, frame, model in zip(wanted, frames, expected):
            self.assertEqual(frame, blown_up(rgb(model)), "frame %d" % n)

    def test_scale_2_doubles_the_blocks(self):
        path = self.record("big.mkv", "--frames", "2", "--scale", "2")
        stream, _ = probe(path)
        self.assertEqual((stream["width"], stream["height"], stream["sample_aspect_ratio"]), (3200, 2400, "1:1"))
        last = list(decoded(path, [1], scale=2))[0]
        self.assertEqual(last, blown_up(rgb(model_frames(2)[1]), scale=2))

    def test_h264_and_vp9_keep_the_colours_within_40_db(self):
        wanted = [0, 45, 90]
        expected = [rgb(f) for f in model_frames(91, wanted)]
        for extension in ["mp4", "webm"]:
            with self.subTest(extension=extension):
                path = self.record("q." + extension, "--frames", "91")
                frames = list(decoded(path, wanted))
                self.assertEqual(len(frames), len(wanted))
                for n, frame, model in zip(wanted, frames, expected):
                    self.assertGreaterEqual(psnr(block_centres(frame), model), 40, "frame %d" % n)

    def test_a_capped_rate_shows_the_frame_on_the_display_at_each_instant(self):
        # Output frame k at k / fps s shows display frame floor(k / fps / T)
        # for a display frame of T = 1796/125875 s; the video lasts as long
        # as the display frames asked for.
        shown = 40
        pictures = [rgb(f) for f in model_frames(shown)]
        for fps in [60, 50]:
            with self.subTest(fps=fps):
                path = self.record("r%d.mkv" % fps, "--frames", str(shown), "--fps", str(fps))
                stream, times = probe(path)
                self.assertEqual(stream["r_frame_rate"], "%d/1" % fps)
                count = -(-shown * fps * RATE[1] // RATE[0])
                self.assertEqual(len(times), count)
                for k, frame in enumerate(decoded(path)):
                    self.assertEqual(block_centres(frame), pictures[k * RATE[0] // (fps * RATE[1])], "frame %d" % k)

    def test_into_a_fifo_the_file_is_still_whole(self):
        # Nothing can be gone back over: an MP4 comes in fragments.
        for extension in ["mp4", "mkv"]:
            with self.subTest(extension=extension):
                fifo = self.path("fifo." + extension)
                os.mkfifo(fifo)
                got = []

                def read():
                    with open(fifo, "rb") as f:
                        got.append(f.read())

                reader = threading.Thread(target=read)
                reader.start()
                self.assertEqual(harness.run(["--record", fifo, "--frames", "5"], harness.environment()),
                                 (0, "", ""))
                reader.join(30)
                copy = self.path("copy." + extension)
                with open(copy, "wb") as f:
                    f.write(got[0])
                self.assertEqual(len(probe(copy)[1]), 5)
                last = list(decoded(copy, [4]))[0]
                self.assertGreaterEqual(psnr(block_centres(last), rgb(model_frames(5)[4])), 40)

    def test_a_signal_while_encoding_leaves_nothing(self):
        for extension, number in [("mp4", signal.SIGINT), ("webm", signal.SIGTERM), ("mkv", signal.SIGHUP)]:
            with self.subTest(extension=extension, signal=number):
                p = subprocess.Popen([harness.OCTA, "--record", self.path("long." + extension), "--frames", "100000"],
                                     env=harness.environment(), stderr=subprocess.PIPE)
                self.addCleanup(lambda: p.poll() is None and p.kill())
                harness.wait_for_output(p, self.dir.name)
                p.send_signal(number)
                _, err = p.communicate(timeout=60)
                self.assertEqual((p.returncode, err), (-number, b""))
                self.assertEqual(os.listdir(self.dir.name), [])

    def test_a_video_cut_by_the_file_size_limit_says_so_and_leaves_nothing(self):
        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (200 << 10, resource.RLIM_INFINITY))

        for extension in FORMATS:
            with self.subTest(extension=extension):
                path = self.path("cut." + extension)
                p = subprocess.run([harness.OCTA, "--record", path], env=harness.environment(),
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=240, preexec_fn=limited)
                self.assertEqual((p.returncode, p.stderr.decode()), (2, "octa: cannot write %s: File too large\n" % path))
                self.assertEqual(os.listdir(self.dir.name), [])

    def test_what_can_not_be_written_is_one_line_naming_what_can(self):
        all_formats = ".png, .gif, .mp4, .webm or .mkv"
        cases = [(["--record", "a.avi"], {},
                  "--record writes %s files, not 'a.avi' (see octa --help)" % all_formats),
                 (["--record", "a.png", "--fps", "60"], {},
                  "--fps goes with --record of a video (.mp4, .webm or .mkv) (see octa --help)"),
                 (["--record", "a.gif", "--scale", "2"], {},
                  "--scale can't be combined with --record of a .gif file; a video (.mp4, .webm or .mkv) takes it "
                  "(see octa --help)"),
                 (["--record", "a.mp4", "--scale", "5"], {}, "--scale goes up to 4 for a video, not 5 (see octa --help)"),
                 (["--record", "a.mp4", "--scale", "2", "--integer-scale"], {},
                  "--integer-scale can't be combined with --record (see octa --help)"),
                 (["--record", "a.mp4", "--fps", "71"], {},
                  "--fps needs a whole number from 1 to 70, not '71' (see octa --help)"),
                 (["--record", self.path("a.mp4")], {"LD_PRELOAD": NO_ENCODERS, "NO_ENCODERS": "libx264"},
                  "cannot write %s: the installed FFmpeg libraries have no H.264 encoder (libx264); octa can write "
                  ".png, .gif, .webm or .mkv here" % self.path("a.mp4"))]
        for args, env, message in cases:
            with self.subTest(args=args):
                self.assertEqual(harness.run(args, harness.environment(**env)), (2, "", "octa: %s\n" % message))
                self.assertEqual(os.listdir(self.dir.name), [])

    def test_a_terminal_is_shown_the_progress_and_the_line_is_cleared_at_the_end(self):
        # Standard error on a terminal: the line is redrawn, counts up and
        # tells the time left; when it is over, the line is empty.
        master, slave = pty.openpty()
        p = subprocess.Popen([harness.OCTA, "--record", self.path("p.mkv"), "--frames", "500"],
                             env=harness.environment(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=slave)
        os.close(slave)
        said = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the terminal is gone with octa
                break
            if not chunk:
                break
            said += chunk
        os.close(master)
        self.assertEqual(p.wait(timeout=240), 0)
        lines = re.findall(rb"\r\x1b\[K(\d+) of 500 frames, (\d+):(\d\d) left", said)
        self.assertGreaterEqual(len(lines), 2, said)
        done = [int(n) for n, _, _ in lines]
        self.assertEqual(done, sorted(done))
        self.assertTrue(all(0 < n < 500 for n in done), done)
        self.assertTrue(said.endswith(b"\r\x1b[K"), said[-80:])
        self.assertEqual(re.sub(rb"\r\x1b\[K(\d+ of 500 frames, \d+:\d\d left)?", b"", said), b"")


if __name__ == "__main__":
    harness.OCTA = sys.argv.pop(1)
    harness.MODEL_FRAMES = sys.argv.pop(1)
    NO_ENCODERS = sys.argv.pop(1)
    unittest.main()
