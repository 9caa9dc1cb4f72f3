"""release/make-archive dates what it packs by SOURCE_DATE_EPOCH the same on
every machine: a zip made in one time zone is the zip made in another, its
entries at that moment in UTC (as the DOS time a zip keeps, to even
seconds); a gzip carries no time at all.

Usage: test_archive_times.py MAKE_ARCHIVE"""
import gzip
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

MAKE_ARCHIVE = os.path.abspath(sys.argv[1])
# 14 November 2023, 22:13:20 UTC.
EPOCH, UTC = "1700000000", (2023, 11, 14, 22, 13, 20)


def make(folder, zone, *args, epoch=EPOCH):
    env = dict(os.environ, TZ=zone)
    env.pop("SOURCE_DATE_EPOCH", None)
    if epoch:
        env["SOURCE_DATE_EPOCH"] = epoch
    subprocess.run([sys.executable, MAKE_ARCHIVE, *args], cwd=folder, env=env, check=True)


class ArchiveTimes(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="octa-archive-")
        self.dir = self.folder.name
        os.mkdir(os.path.join(self.dir, "site"))
        for name in ("OCTA.TXT", os.path.join("site", "index.html")):
            with open(os.path.join(self.dir, name), "w") as f:
                f.write("text\n")

    def tearDown(self):
        self.folder.cleanup()

    def test_zips_are_the_same_in_every_time_zone(self):
        for args in (["--dos", "OCTA.TXT"], ["--folder", "web", "site"]):
            made = []
            for zone in ("UTC", "Asia/Tokyo", "America/Los_Angeles"):
                target = f"{zone.replace('/', '-')}.zip"
                make(self.dir, zone, "zip", target, *args)
                with open(os.path.join(self.dir, target), "rb") as f:
                    made.append(f.read())
                with zipfile.ZipFile(os.path.join(self.dir, target)) as archive:
                    for info in archive.infolist():
                        self.assertEqual(info.date_time, UTC, (zone, info.filename))
            self.assertEqual(made[1:], made[:1] * 2, args)

    def test_without_the_epoch_a_zip_takes_the_files_local_time(self):
        path = os.path.join(self.dir, "OCTA.TXT")
        os.utime(path, (1700000000, 1700000000))
        make(self.dir, "Asia/Tokyo", "zip", "local.zip", "--dos", "OCTA.TXT", epoch=None)
        with zipfile.ZipFile(os.path.join(self.dir, "local.zip")) as archive:
            self.assertEqual(archive.infolist()[0].date_time, (2023, 11, 15, 7, 13, 20))

    def test_a_gzip_has_no_time_and_no_name(self):
        make(self.dir, "Asia/Tokyo", "gzip", "OCTA.TXT", "OCTA.TXT.gz")
        with open(os.path.join(self.dir, "OCTA.TXT.gz"), "rb") as f:
            data = f.read()
        self.assertEqual(data[3] & 0x08, 0, "a name is stored")
        self.assertEqual(data[4:8], bytes(4), "a time is stored")
        self.assertEqual(gzip.decompress(data), b"text\n")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
