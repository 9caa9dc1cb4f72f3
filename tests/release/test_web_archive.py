"""octa-web.zip: the web page's folder as built, in one folder of its own
that a static host serves as it is."""
import os
import sys
import unittest
import zipfile

import staging

ARCHIVE, WEB_SITE = sys.argv[1:3]


class WebArchive(unittest.TestCase):
    def test_holds_the_page_folder_as_built(self):
        built = staging.files_under(WEB_SITE)
        self.assertIn("index.html", built)
        with zipfile.ZipFile(ARCHIVE) as archive:
            self.assertIsNone(archive.testzip())
            self.assertEqual(set(archive.namelist()), {"octa-web/" + name for name in built})
            for name in built:
                with self.subTest(name=name), open(os.path.join(WEB_SITE, name), "rb") as original:
                    self.assertEqual(archive.read("octa-web/" + name), original.read())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
