"""Runs of a batch in a DOSBox, headless, for the DOS measurements (3 and
5): the targets, and the run through the house's DOSBox runner
(tools/dosbox.py), at most --dos-jobs at once."""
import os
import shutil
import tempfile
import threading

import dosbox
from measures.common import fail

# Where OCTA.COM's speed is measured: Debian's DOSBox, and the WebAssembly
# DOSBox and DOSBox-X of the emulators package under Node (as in the tests,
# tools/emulator), each with its default machine (svga_s3) and with a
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
# Emulator runs at once, whichever measurement asks (set from --dos-jobs).
emulator_slots = threading.Semaphore(1)


def dosbox_run(files, batch, cycles, outputs, timeout=120, target=DEBIAN_DOSBOX):
    """Runs RUN.BAT in the target's emulator, headless, as a 386 on the
    normal core at `cycles` fixed (or its default for None); returns the
    contents of the files named in `outputs` (None for a file not written)."""
    with emulator_slots, tempfile.TemporaryDirectory(prefix="octa-bench-dos-") as drive:
        conf = dosbox.config(machine=target.get("machine"), vmemdelay=target.get("vmemdelay"),
                             cputype="386" if cycles else None, cycles=cycles,
                             exit=not target["emulator"])
        try:
            run = dosbox.run(drive, {os.path.basename(path): path for path in files},
                             ["@echo off", *batch, f"ECHO done>{dosbox.DONE_FILE}"], conf,
                             dosbox=None if target["emulator"] else shutil.which("dosbox"),
                             emulator=target["emulator"], seconds=timeout, label=target["name"])
        except dosbox.TimedOut:
            fail(f"{target['name']} at {cycles} cycles did not finish within {timeout} s")
        return {name: run.read(name) for name in outputs}
