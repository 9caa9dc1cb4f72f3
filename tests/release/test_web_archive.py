"""octa-web.zip: the web page's folder as built, in one folder of its own
that a static host serves as it is, its entries regular files and folders
as unzip and zipinfo see them."""
import os
import stat
import sys
import unittest
import zipfile

import staging

ARCHIVE, WEB_SITE = sys.argv[1:3]


class WebArchive(unittest.TestCase):
    def test_holds_the_page_folder_as_built(self):
        built = staging.files_under(WEB_SITE)
        self.assertIn("index.html", built)
        folders = {"octa-web/"} | {"octa-web/%s/" % os.path.dirname(name) for name in built if "/" in name}
        with zipfile.ZipFile(ARCHIVE) as archive:
            self.assertIsNone(archive.testzip())
            self.assertEqual(set(archive.namelist()), {"octa-web/" + name for name in built} | folders)
            for name in built:
                with self.subTest(name=name), open(os.path.join(WEB_SITE, name), "rb") as original:
                    self.assertEqual(archive.read("octa-web/" + name), original.read())

    def test_entries_are_regular_files_and_folders(self):
        # What zipinfo shows: -rw-r--r-- and drwxr-xr-x, from Unix.
        with zipfile.ZipFile(ARCHIVE) as archive:
            for info in archive.infolist():
                with self.subTest(name=info.filename):
                    mode = info.external_attr >> 16
                    expected = "drwxr-xr-x" if info.filename.endswith("/") else "-rw-r--r--"
                    self.assertEqual((info.create_system, stat.filemode(mode)), (3, expected))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
