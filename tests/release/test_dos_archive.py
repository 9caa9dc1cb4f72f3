"""octa-dos.zip as a DOS user gets it: OCTA.COM as built, OCTA.TXT and
FILE_ID.DIZ, with 8.3 names, CR LF line ends and only characters that code
page 437 shows, in a zip that a DOS unzipper reads."""
import re
import sys
import unittest
import zipfile

ARCHIVE, OCTA_COM, VERSION = sys.argv[1:4]

# Characters that code page 437 shows as themselves in a text file: the
# printable ASCII range and 80h to FEh. Below 20h are control characters
# (TYPE acts on tab, line feed, carriage return and Ctrl-Z); 7Fh and FFh
# show nothing recognisable.
SHOWN = set(range(0x20, 0x7F)) | set(range(0x80, 0xFF))


def lines_of(data):
    """The lines of a text that must end every line with CR LF."""
    assert data.endswith(b"\r\n"), "the last line has no CR LF"
    return data[:-2].split(b"\r\n")


class DosArchive(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.archive = zipfile.ZipFile(ARCHIVE)

    @classmethod
    def tearDownClass(cls):
        cls.archive.close()

    def test_names_are_these_three_in_8_3(self):
        names = self.archive.namelist()
        self.assertEqual(sorted(names), ["FILE_ID.DIZ", "OCTA.COM", "OCTA.TXT"])
        for name in names:
            self.assertRegex(name, r"^[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$")

    def test_entries_are_what_a_dos_unzipper_reads(self):
        self.assertIsNone(self.archive.testzip())
        for info in self.archive.infolist():
            with self.subTest(name=info.filename):
                self.assertIn(info.compress_type, (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED))
                self.assertEqual(info.flag_bits & 0x0809, 0)  # no data descriptor, encryption or UTF-8 name
                self.assertEqual(info.extra, b"")
                self.assertLessEqual(info.extract_version, 20)
                self.assertGreaterEqual(info.date_time[0], 1980)

    def test_octa_com_is_the_one_built(self):
        with open(OCTA_COM, "rb") as built:
            self.assertEqual(self.archive.read("OCTA.COM"), built.read())

    def test_text_files_have_cr_lf_and_cp437_characters(self):
        # (name, most lines, most characters a line): TYPE on an 80-column
        # screen, and the description's 10 by 45.
        for name, most_lines, widest in [("OCTA.TXT", None, 79), ("FILE_ID.DIZ", 10, 45)]:
            with self.subTest(name=name):
                data = self.archive.read(name)
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "a line feed without CR")
                self.assertEqual(data.count(b"\r"), data.count(b"\r\n"), "a CR without line feed")
                lines = lines_of(data)
                if most_lines:
                    self.assertLessEqual(len(lines), most_lines)
                for number, line in enumerate(lines, 1):
                    self.assertLessEqual(len(line), widest, f"line {number}")
                    self.assertFalse(set(line) - SHOWN, f"line {number}")
                    self.assertNotIn(b"@", line, f"line {number}: a placeholder left")
                self.assertIn(f"OCTA {VERSION}".encode(), lines[0])

    def test_notes_give_every_exit_status_and_what_it_needs(self):
        text = self.archive.read("OCTA.TXT").decode("cp437")
        for needed in ["386", "VGA"]:
            self.assertIn(needed, text)
        statuses = text[text.index("EXIT STATUS"):]
        self.assertEqual(re.findall(r"^ +(\d+)  ", statuses, re.M), ["1", "8", "35", "130"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
