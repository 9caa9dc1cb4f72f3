"""A DESTDIR install of the build, as a package build makes one."""
import os
import subprocess
import tempfile


def install(build, prefix):
    """Installs `build` with `prefix` under a new temporary folder; returns
    the TemporaryDirectory (its .name is the DESTDIR)."""
    destdir = tempfile.TemporaryDirectory(prefix="octa-install-")
    env = dict(os.environ, DESTDIR=destdir.name)
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    return destdir


def files_under(root):
    """Every file below root, as paths relative to it."""
    found = set()
    for folder, _, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found
