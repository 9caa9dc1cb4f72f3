"""octa.img as it ships: the build's image, a 1.44 MB floppy whose boot
sector a BIOS boots, with no text where a BIOS may look for a partition
table, and whose FAT12 file system, read here by its own rules, holds the
OCTA.COM built and nothing else, with the checksum the loader holds it
to in the last word of the loader's sectors (a CRC-16 of the CCITT, from
FFFFh, as Python's binascii computes it)."""
import binascii
import struct
import sys
import unittest

RELEASED, BUILT, OCTA_COM = sys.argv[1:4]
FLOPPY_BYTES = 1474560


def entry_12(fat, n):
    word = fat[n * 3 // 2] | fat[n * 3 // 2 + 1] << 8
    return word >> 4 if n % 2 else word & 0xFFF


class BootImage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(RELEASED, "rb") as f:
            cls.image = f.read()
        (cls.bytes_per_sector, cls.per_cluster, cls.reserved, cls.fats, cls.root_entries, cls.total,
         cls.media, cls.per_fat, cls.per_track, cls.heads) = struct.unpack_from("<HBHBHHBHHH", cls.image, 11)

    def sector(self, n, count=1):
        return self.image[n * 512:(n + count) * 512]

    def test_it_is_the_image_built(self):
        with open(BUILT, "rb") as f:
            self.assertEqual(self.image, f.read())

    def test_a_bios_boots_it_as_a_144_mb_floppy(self):
        self.assertEqual(len(self.image), FLOPPY_BYTES)
        self.assertEqual(self.image[510:512], b"\x55\xAA")
        self.assertEqual(self.image[0], 0xEB)  # a short jump, then a NOP, as DOS expects
        self.assertEqual(self.image[2], 0x90)
        self.assertEqual((self.bytes_per_sector, self.total, self.media, self.per_track, self.heads),
                         (512, 2880, 0xF0, 18, 2))
        self.assertGreaterEqual(self.reserved, 2)  # the loader's own sectors after the boot sector
        self.assertEqual(self.image[38], 0x29)
        self.assertEqual(self.image[54:62], b"FAT12   ")

    def test_the_partition_table_is_empty(self):
        self.assertEqual(self.image[0x1BE:0x1FE], bytes(64))

    def test_the_loader_holds_the_checksum_of_octa_com(self):
        with open(OCTA_COM, "rb") as f:
            built = f.read()
        recorded = struct.unpack_from("<H", self.image, self.reserved * 512 - 2)[0]
        self.assertEqual(recorded, binascii.crc_hqx(built, 0xFFFF))

    def test_the_file_system_holds_octa_com_alone(self):
        fat = self.sector(self.reserved, self.per_fat)
        for copy in range(1, self.fats):
            self.assertEqual(self.sector(self.reserved + copy * self.per_fat, self.per_fat), fat)
        self.assertEqual(fat[:3], bytes([self.media, 0xFF, 0xFF]))
        root_start = self.reserved + self.fats * self.per_fat
        root_sectors = self.root_entries * 32 // 512
        data_start = root_start + root_sectors
        root = self.sector(root_start, root_sectors)
        entries = [root[i:i + 32] for i in range(0, len(root), 32) if root[i] not in (0x00, 0xE5)]
        files = [e for e in entries if not e[11] & 0x08]
        labels = [e for e in entries if e[11] & 0x08]
        self.assertEqual([e[:11] for e in files], [b"OCTA    COM"])
        self.assertEqual([e[:11] for e in labels], [self.image[43:54]])
        entry = files[0]
        cluster, size = struct.unpack_from("<HI", entry, 26)
        date = struct.unpack_from("<H", entry, 24)[0]
        self.assertTrue(1 <= (date >> 5) & 15 <= 12 and 1 <= date & 31 <= 31, "a DOS date")
        content, chain = b"", []
        while cluster < 0xFF8:
            self.assertTrue(2 <= cluster < 2 + (self.total - data_start) // self.per_cluster)
            self.assertNotIn(cluster, chain)
            chain.append(cluster)
            content += self.sector(data_start + (cluster - 2) * self.per_cluster, self.per_cluster)
            cluster = entry_12(fat, cluster)
        with open(OCTA_COM, "rb") as f:
            built = f.read()
        self.assertEqual(size, len(built))
        self.assertEqual(content[:size], built)
        self.assertEqual(len(chain), -(-size // (512 * self.per_cluster)))
        used = [n for n in range(2, (self.total - data_start) // self.per_cluster + 2) if entry_12(fat, n)]
        self.assertEqual(used, chain, "clusters in use beyond OCTA.COM's")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
