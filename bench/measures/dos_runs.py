"""Runs of a batch in a DOSBox, headless, for the DOS measurements (3 and
5): the targets, and the run itself, at most --dos-jobs at once."""
import os
import shutil
import subprocess
import tempfile
import threading

from measures.common import fail

# Where OCTA.COM's speed is measured: Debian's DOSBox, and the WebAssembly
# DOSBox and DOSBox-X of the emulators package under Node (as in the tests,
# tests/dos/emulator), each with its default machine (svga_s3) and with a
# plain VGA (vgaonly); DOSBox-X also with a video memory that takes 300 and
# 1,000 ns an access (its vmemdelay), as a slow ISA card would.
DOS_TARGETS = [
    dict(name="DOSBox 0.74, svga_s3", emulator=None, machine="svga_s3"),
    dict(name="DOSBox 0.74, vgaonly", emulator=None, machine="vgaonly"),
    dict(name="DOSBox (emulators), svga_s3", emulator="dosbox", machine="svga_s3"),
    dict(name="DOSBox (emulators), vgaonly", emulator="dosbox", machine="vgaonly"),
    dict(name="DOSBox-X (emulators), svga_s3", emulator="dosbox-x", machine="svga_s3"),
    dict(name="DOSBox-X (emulators), vgaonly", emulator="dosbox-x", machine="vgaonly"),
    dict(name="DOSBox-X, svga_s3, vmemdelay 300 ns", emulator="dosbox-x", machine="svga_s3", vmemdelay=300),
    dict(name="DOSBox-X, svga_s3, vmemdelay 1000 ns", emulator="dosbox-x", machine="svga_s3", vmemdelay=1000),
]
DEBIAN_DOSBOX = DOS_TARGETS[0]
# The three emulators of the per-part profile, each with its default machine.
PROFILE_TARGETS = [DOS_TARGETS[0], DOS_TARGETS[2], DOS_TARGETS[4]]
RUN_BATCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "dos", "emulator", "run_batch.js")

# Emulator runs at once, whichever measurement asks (set from --dos-jobs).
emulator_slots = threading.Semaphore(1)


def dosbox_run(files, batch, cycles, outputs, timeout=120, target=DEBIAN_DOSBOX):
    """Runs RUN.BAT in the target's emulator, headless, as a 386 on the
    normal core at `cycles` fixed (or its default for None); returns the
    contents of the files named in `outputs` (None for a file not written)."""
    with emulator_slots, tempfile.TemporaryDirectory(prefix="octa-bench-dos-") as drive:
        for path in files:
            shutil.copy(path, drive)
        with open(os.path.join(drive, "RUN.BAT"), "w", newline="\r\n") as f:
            f.write("@echo off\n" + "\n".join(batch) + "\nECHO done>DONE.TXT\n")
        cpu = f"core=normal\ncputype=386\ncycles=fixed {cycles}\n" if cycles else ""
        machine = f"[dosbox]\nmachine={target['machine']}\n" if target.get("machine") else ""
        video = f"[video]\nvmemdelay={target['vmemdelay']}\n" if target.get("vmemdelay") else ""
        ending = "" if target["emulator"] else "exit\n"
        with open(os.path.join(drive, "dosbox.conf"), "w") as f:
            f.write(f"{machine}{video}[sdl]\noutput=surface\n[cpu]\n{cpu}[mixer]\nnosound=true\n[speaker]\n"
                    f"pcspeaker=false\n[midi]\nmpu401=none\n[autoexec]\nmount c .\nc:\ncall RUN.BAT\n{ending}")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=drive)
        if target["emulator"]:
            command = ["node", RUN_BATCH, "--emulator", target["emulator"], "--drive", drive, "--conf", "dosbox.conf",
                       "--seconds", str(timeout)]
        else:
            command = [shutil.which("dosbox"), "-conf", "dosbox.conf", "-exit", "-noconsole"]
        try:
            subprocess.run(command, cwd=drive, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=timeout + 30)
        except subprocess.TimeoutExpired:
            fail(f"{target['name']} at {cycles} cycles did not finish within {timeout} s")
        found = {}
        for name in outputs:
            path = os.path.join(drive, name)
            found[name] = open(path).read() if os.path.exists(path) else None
        return found

