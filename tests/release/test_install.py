"""The install: what `cmake --install` puts where, and that what it
installed runs from there."""
import configparser
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

import staging

BUILD, OCTA, OCTA_COM, VERSION = sys.argv[1:5]
WEB_SITE = sys.argv[5] if len(sys.argv) > 5 else None  # the web page's folder, when it is built
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]


class Install(unittest.TestCase):
    # The prefix a package uses, and one of a user's own.
    PREFIXES = ["/usr", "/opt/octa"]

    @classmethod
    def setUpClass(cls):
        cls.trees = {prefix: staging.install(BUILD, prefix) for prefix in cls.PREFIXES}

    @classmethod
    def tearDownClass(cls):
        for tree in cls.trees.values():
            tree.cleanup()

    def root(self, prefix):
        return self.trees[prefix].name + prefix

    def test_every_file_in_its_place(self):
        expected = {"bin/octa", "share/man/man6/octa.6.gz", "share/octa/OCTA.COM",
                    "share/applications/octa.desktop", "share/doc/octa/copyright",
                    "share/doc/octa/changelog.gz"}
        expected |= {f"share/icons/hicolor/{s}x{s}/apps/octa.png" for s in ICON_SIZES}
        if WEB_SITE:
            expected |= {"share/octa/web/" + f for f in staging.files_under(WEB_SITE)}
        for prefix in self.PREFIXES:
            with self.subTest(prefix=prefix):
                self.assertEqual(staging.files_under(self.root(prefix)), expected)
                self.assertEqual(os.listdir(self.trees[prefix].name), [prefix.split("/")[1]])

    def test_dos_program_and_web_page_are_the_ones_built(self):
        built = {"OCTA.COM": OCTA_COM}
        if WEB_SITE:
            built |= {"web/" + f: os.path.join(WEB_SITE, f) for f in staging.files_under(WEB_SITE)}
        for name, path in built.items():
            with self.subTest(name=name), open(path, "rb") as original, \
                 open(self.root("/usr") + "/share/octa/" + name, "rb") as installed:
                self.assertEqual(installed.read(), original.read())

    def run_installed(self, args, cwd=None):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        return subprocess.run([self.root("/usr") + "/bin/octa"] + args, env=env, cwd=cwd,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

    def test_installed_version(self):
        result = self.run_installed(["--version"])
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, f"octa {VERSION}\n".encode(), b""))

    def test_installed_screenshot_is_the_built_programs(self):
        with tempfile.TemporaryDirectory() as folder:
            result = self.run_installed(["--screenshot", "installed.png", "--frame", "90"], cwd=folder)
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            subprocess.run([OCTA, "--screenshot", "built.png", "--frame", "90"], cwd=folder, check=True,
                           stdin=subprocess.DEVNULL, timeout=60)
            with open(os.path.join(folder, "installed.png"), "rb") as a, \
                 open(os.path.join(folder, "built.png"), "rb") as b:
                self.assertEqual(a.read(), b.read())
            with Image.open(os.path.join(folder, "installed.png")) as image:
                self.assertEqual((image.size, image.mode), ((320, 200), "P"))

    def test_icons_have_the_size_their_folder_names(self):
        hicolor = self.root("/usr") + "/share/icons/hicolor"
        for size in ICON_SIZES:
            with self.subTest(size=size), Image.open(f"{hicolor}/{size}x{size}/apps/octa.png") as icon:
                self.assertEqual(icon.size, (size, size))
                # Made from a frame: the red of the gradient and the blue of the solid.
                colours = icon.convert("RGB").getcolors(size * size)
                self.assertTrue(any(r > 2 * b for _, (r, g, b) in colours))
                self.assertTrue(any(b > 2 * r for _, (r, g, b) in colours))

    def test_desktop_entry_names_what_was_installed(self):
        root = self.root("/usr")
        entry_path = root + "/share/applications/octa.desktop"
        result = subprocess.run(["desktop-file-validate", entry_path], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(entry_path)
        fields = entry["Desktop Entry"]
        self.assertTrue(os.access(root + "/bin/" + fields["Exec"].split()[0], os.X_OK))
        self.assertTrue(os.path.exists(f"{root}/share/icons/hicolor/48x48/apps/{fields['Icon']}.png"))

    def manual_page(self, prefix):
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        return subprocess.run(["man", "--warnings", "-l", self.root(prefix) + "/share/man/man6/octa.6.gz"],
                              env=env, capture_output=True, text=True)

    def test_manual_page_renders_without_a_warning(self):
        for prefix in self.PREFIXES:
            with self.subTest(prefix=prefix):
                result = self.manual_page(prefix)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                # The folder it names is where this install put OCTA.COM.
                self.assertIn(f"{prefix}/share/octa/OCTA.COM", result.stdout)
                self.assertIn(f"octa {VERSION}", result.stdout.splitlines()[-1])

    def test_manual_page_describes_every_option_of_help(self):
        page = self.manual_page("/usr").stdout
        options = page[page.index("\nOPTIONS\n"):page.index("\nEXIT STATUS\n")]
        headings = {line.split()[0] for line in options.splitlines() if line.startswith("       --")}
        help_text = self.run_installed(["--help"]).stdout.decode()
        in_help = {line.split()[0] for line in help_text.splitlines() if line.startswith("  --")}
        self.assertTrue(in_help)
        self.assertEqual(headings, in_help, "each option of octa --help needs its entry under OPTIONS in "
                         "release/octa.6 (and its exit statuses and files there too)")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
