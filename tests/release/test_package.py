"""The Debian package: built by CPack from the build, passed by lintian,
with dependencies worked out from the binary and the install as contents."""
import os
import subprocess
import sys
import tempfile
import unittest

import staging

BUILD, VERSION = sys.argv[1:3]


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="octa-package-")
        subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.folder.name],
                       check=True, stdout=subprocess.DEVNULL)
        debs = [name for name in os.listdir(cls.folder.name) if name.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(cls.folder.name, debs[0])

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def field(self, name):
        return subprocess.run(["dpkg-deb", "--field", self.deb, name], check=True, capture_output=True,
                              text=True).stdout.strip()

    def test_lintian_finds_no_error(self):
        result = subprocess.run(["lintian", "--fail-on", "error", self.deb], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertNotIn("E: ", result.stdout)

    def test_control_fields(self):
        arch = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                              text=True).stdout.strip()
        self.assertEqual(os.path.basename(self.deb), f"octa_{VERSION}_{arch}.deb")
        self.assertEqual((self.field("Package"), self.field("Version")), ("octa", VERSION))
        # What dpkg-shlibdeps found octa linked against.
        depends = [d.split()[0] for d in self.field("Depends").split(", ")]
        for library in ["libc6", "libsdl2-2.0-0", "libchafa0", "libgif7", "zlib1g"]:
            self.assertIn(library, depends)

    def test_contents_are_the_install_with_prefix_usr(self):
        listing = subprocess.run(["dpkg-deb", "--contents", self.deb], check=True, capture_output=True,
                                 text=True).stdout
        packaged = {line.split()[-1].removeprefix("./") for line in listing.splitlines()
                    if not line.startswith("d")}
        with staging.install(BUILD, "/usr") as destdir:
            self.assertEqual(packaged, staging.files_under(destdir))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
