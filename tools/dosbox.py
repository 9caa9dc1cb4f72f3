"""Running a batch in a DOSBox, headless, and reading back what it wrote:
Debian's DOSBox, or the WebAssembly DOSBox or DOSBox-X of the emulators
package under Node (tools/emulator/run_batch.js). The tests of OCTA.COM
and bench's DOS measurements both run through here.

A folder becomes drive C: with the files given, RUN.BAT (the batch, with
CR LF line ends) and dosbox.conf, whose [autoexec] section mounts the
folder and runs the commands (by default: call RUN.BAT). Debian's DOSBox
ends at the autoexec's `exit`; run_batch.js waits for the batch's last
file, copies drive C: back into the folder and stops the emulator."""
import os
import subprocess
import sys

RUN_BATCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "emulator", "run_batch.js")
EMULATORS = ("dosbox", "dosbox-x")

# How the WebAssembly emulator reports a fault of its own code (a call
# through an empty entry of its function table), which DOSBox-X now and
# then dies of while its drive is read during the batch.
EMULATOR_FAULT = "RuntimeError: null function or function signature mismatch"

# What the emulators package's launcher waits for the batch to write last.
DONE_FILE = "DONE.TXT"


class TimedOut(Exception):
    """The emulator did not end within its time; `log` is what it wrote."""

    def __init__(self, seconds, log):
        super().__init__(f"the emulator did not exit within {seconds} s")
        self.seconds = seconds
        self.log = log


def config(*, machine=None, vmemdelay=None, cputype=None, cycles=None, sections=None, drive=".",
           autoexec=("c:", "call RUN.BAT"), exit=True):
    """The text of a dosbox.conf: the machine (DOSBox's default svga_s3
    for None), DOSBox-X's video memory delay in ns, the processor
    (cputype "386" runs the normal core as a 386; None keeps the
    emulator's own), fixed cycles, other sections ({name: {key: value}},
    after [sdl]), no sound, and an [autoexec] that mounts the folder
    `drive` (the emulator's own, by default) as C: and runs `autoexec`,
    then `exit` when asked."""
    text = f"[dosbox]\nmachine={machine}\n" if machine else ""
    text += f"[video]\nvmemdelay={vmemdelay}\n" if vmemdelay else ""
    text += "[sdl]\noutput=surface\n"
    for name, keys in (sections or {}).items():
        text += f"[{name}]\n" + "".join(f"{k}={v}\n" for k, v in keys.items())
    cpu = "core=normal\ncputype=386\n" if cputype == "386" else ""
    cpu += f"cycles=fixed {cycles}\n" if cycles else ""
    text += f"[cpu]\n{cpu}" if cpu else ""
    text += "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[midi]\nmpu401=none\n"
    text += f"[autoexec]\nmount c {drive}\n" + "".join(line + "\n" for line in autoexec) + ("exit\n" if exit else "")
    return text


def environment(drive, extra=None):
    """No window, no sound, and the folder as home (DOSBox writes its own
    configuration file there), with the variables of `extra` besides."""
    return dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=drive, **(extra or {}))


class Run:
    """What one run left: its status, what the emulator wrote to its
    output, and the folder's files (read(name), None for one not there)."""

    def __init__(self, drive, status, log):
        self.drive, self.status, self.log = drive, status, log

    def read(self, name, mode="r"):
        path = os.path.join(self.drive, name)
        if not os.path.exists(path):
            return None
        with open(path, mode) as f:
            return f.read()


def run(drive, files, batch, conf, *, dosbox=None, emulator=None, node="node", seconds=60, slack=30,
        label=None, env=None):
    """Runs `batch` (lines; None: no RUN.BAT) with the dosbox.conf text
    `conf` in folder `drive`, with `files` ({name: a path to copy, or
    bytes}) on it: in Debian's DOSBox at the path `dosbox`, or in the
    emulators package's `emulator` ("dosbox" or "dosbox-x") under `node`.
    The emulator has `seconds` for the batch, plus `slack` for its start
    and for copying the files back. For the emulators the batch's last line
    writes DONE.TXT, and a run that died of the emulator's own fault is made
    once more from a fresh folder, for that fault says nothing of the
    program. `env` holds variables for the emulator's environment besides
    the usual. Returns the Run; raises TimedOut."""
    if (dosbox is None) == (emulator is None):
        raise ValueError("one of dosbox and emulator is needed")
    if emulator is not None and emulator not in EMULATORS:
        raise ValueError(f"no emulator {emulator}")

    def prepare():
        for name in os.listdir(drive):
            path = os.path.join(drive, name)
            if os.path.isfile(path):
                os.unlink(path)
        for name, source in files.items():
            if isinstance(source, (bytes, bytearray)):
                with open(os.path.join(drive, name), "wb") as f:
                    f.write(source)
            else:
                with open(source, "rb") as f, open(os.path.join(drive, name), "wb") as out:
                    out.write(f.read())
        if batch is not None:
            with open(os.path.join(drive, "RUN.BAT"), "w", newline="\r\n") as f:
                f.write("\n".join(batch) + "\n")
        with open(os.path.join(drive, "dosbox.conf"), "w") as f:
            f.write(conf)

    if emulator:
        command = [node, RUN_BATCH, "--emulator", emulator, "--drive", drive, "--conf", "dosbox.conf",
                   "--seconds", str(seconds)]
    else:
        command = [dosbox, "-conf", "dosbox.conf", "-exit", "-noconsole"]
    for attempt in (1, 2):
        prepare()
        try:
            done = subprocess.run(command, cwd=drive, env=environment(drive, env), stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, errors="replace",
                                  timeout=seconds + (slack if emulator else 0))
        except subprocess.TimeoutExpired as e:
            log = "".join(out.decode(errors="replace") if isinstance(out, bytes) else out
                          for out in (e.stdout, e.stderr) if out)
            raise TimedOut(seconds, log) from None
        log = done.stdout + done.stderr
        if not (emulator and done.returncode != 0 and EMULATOR_FAULT in log and attempt == 1):
            break
        print(f"{label or emulator}: the emulator itself failed ({EMULATOR_FAULT}); running it again",
              file=sys.stderr)
    return Run(drive, done.returncode, log)
