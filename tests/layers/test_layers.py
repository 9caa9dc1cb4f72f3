"""The build's layering, as a compiler sees it: from each target's include
folder (cmake/layers.cmake) the headers of its own layer and those below
compile, and those above it or beside it are not there.

    test_layers.py CXX BUILD_DIR

Each case compiles a one-line file that includes one header, with the
target's include folder and nothing else, from a folder of its own (a
quoted include looks first beside the including file, and the tree must
not be reached that way)."""
import os
import subprocess
import sys
import tempfile
import unittest

CXX = BUILD = None

# target: (headers it may include, headers it must not find)
CASES = {
    "octa_system": (
        ["display/vga.h", "display/mode.h", "raster/triangle.h", "geometry/fixed.h", "model/octahedron.h",
         "app/animation.h"],
        ["platform/native/adapter.h", "platform/dos/hardware.h", "frontend/runner/demo_runner.h"]),
    "octa_vga_model": (
        ["display/vga.h", "platform/native/adapter.h", "platform/native/log.h"],
        ["display/mode.h", "raster/triangle.h", "app/animation.h", "frontend/runner/demo_runner.h"]),
    "octa_runner": (
        ["platform/native/adapter.h", "app/animation.h", "frontend/runner/demo_runner.h", "frontend/runner/stop.h"],
        ["frontend/terminal/terminal.h", "frontend/files/recorder.h", "frontend/cli/options.h"]),
    "octa_terminal": (
        ["frontend/runner/demo_runner.h", "frontend/terminal/terminal.h", "platform/native/adapter.h"],
        ["frontend/window/window.h", "frontend/files/output_file.h", "frontend/cli/signals.h", "app/animation.h",
         "display/mode.h", "raster/triangle.h"]),
    "octa_window": (
        ["frontend/window/window.h", "frontend/runner/changed_area.h"],
        ["frontend/terminal/tty.h", "frontend/files/trace.h", "frontend/cli/options.h", "model/octahedron.h"]),
    "octa_files": (
        ["frontend/files/recorder.h", "platform/native/log.h"],
        ["frontend/terminal/terminal.h", "frontend/window/scaler.h", "frontend/cli/options.h", "display/mode.h"]),
    "octa_cli": (
        ["frontend/cli/options.h", "frontend/terminal/terminal.h", "frontend/window/window.h",
         "frontend/files/trace.h"],
        ["app/animation.h", "raster/triangle.h"]),
}


def compiles(target, header, extra=()):
    include = os.path.join(BUILD, "include", target)
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "probe.cpp")
        with open(source, "w") as f:
            f.write('#include "%s"\n' % header)
        result = subprocess.run([CXX, "-std=c++20", "-fsyntax-only", "-I", include, *extra, source],
                                capture_output=True, text=True)
    return result.returncode == 0, result.stderr


class Layers(unittest.TestCase):
    def test_each_target_sees_its_own_layer_and_those_below_only(self):
        for target, (allowed, refused) in CASES.items():
            self.assertTrue(os.path.isdir(os.path.join(BUILD, "include", target)), target)
            for header in allowed:
                with self.subTest(target=target, header=header):
                    ok, error = compiles(target, header)
                    self.assertTrue(ok, error)
            for header in refused:
                with self.subTest(target=target, refused=header):
                    ok, error = compiles(target, header)
                    self.assertFalse(ok, "%s reaches %s" % (target, header))
                    self.assertIn("No such file", error)

    def test_on_dos_the_hardware_is_reached_through_its_boundary_only(self):
        target = "octa_dos"
        if not os.path.isdir(os.path.join(BUILD, "include", target)):
            self.skipTest("no DOS build")
        dos = ["-DOCTA_DOS", "-m16", "-march=i386"]
        ok, error = compiles(target, "display/vga.h", dos)
        self.assertTrue(ok, error)
        ok, error = compiles(target, "platform/dos/hardware.h", dos)
        self.assertFalse(ok)
        self.assertIn("the hardware boundary is display/vga.h", error)
        ok, error = compiles(target, "platform/native/adapter.h", dos)
        self.assertFalse(ok)


if __name__ == "__main__":
    CXX, BUILD = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    unittest.main(verbosity=2)
