"""The Debian package: built by CPack from the build, passed by lintian,
with dependencies worked out from the binary and the install as contents."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

import staging

BUILD, VERSION = sys.argv[1:3]
SHIPPING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "shipping.md")


def tags_in_docs():
    """The lintian tags the shipping page's table of them gives a reason for."""
    with open(SHIPPING) as f:
        text = f.read()
    table = text[text.index("| lintian tag |"):]
    table = table.split("\n\n")[0]
    return set(re.findall(r"^\| `([a-z0-9-]+)` \|", table, re.M))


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

    def test_lintian_tags_only_what_the_docs_give_a_reason_for(self):
        # Informational tags and pedantic ones too; each that is left is in
        # docs/shipping.md with its reason, and informational.
        result = subprocess.run(["lintian", "--display-info", "--pedantic", "--fail-on", "error,warning", self.deb],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout)
        tags = re.findall(r"^([A-Z]): octa[^:]*: ([a-z0-9-]+)", result.stdout, re.M)
        self.assertEqual({severity for severity, _ in tags} - {"I"}, set(), result.stdout)
        self.assertEqual({tag for _, tag in tags}, tags_in_docs(), result.stdout)

    def test_the_program_is_hardened_and_stripped_as_debian_builds_them(self):
        with tempfile.TemporaryDirectory() as root:
            subprocess.run(["dpkg-deb", "--extract", self.deb, root], check=True)
            program = os.path.join(root, "usr/bin/octa")

            def readelf(*options):
                return subprocess.run(["readelf", "--wide"] + list(options) + [program], check=True,
                                      capture_output=True, text=True).stdout

            self.assertIn("BIND_NOW", readelf("--dynamic"))
            self.assertIn("GNU_RELRO", readelf("--program-headers"))
            symbols = readelf("--dyn-syms")
            self.assertIn("__stack_chk_fail", symbols)
            self.assertRegex(symbols, r"__\w+_chk@")
            sections = re.findall(r"^\s*\[\s*\d+\] (\S+)", readelf("--section-headers"), re.M)
            self.assertFalse({".comment", ".note", ".symtab", ".debug_info"} & set(sections), sections)

    def test_control_fields(self):
        arch = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                              text=True).stdout.strip()
        self.assertEqual(os.path.basename(self.deb), f"octa_{VERSION}_{arch}.deb")
        self.assertEqual((self.field("Package"), self.field("Version")), ("octa", VERSION))
        # What dpkg-shlibdeps found octa linked against.
        depends = [d.split()[0] for d in self.field("Depends").split(", ")]
        for library in ["libc6", "libsdl2-2.0-0", "libchafa0", "libgif7", "zlib1g", "libavcodec59", "libavformat59",
                        "libavutil57"]:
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
