"""Where a file lies on a FAT12 floppy image of ours, read by FAT12's own
rules (the BPB, then the root directory), for the boot tests that change
or attach the image's OCTA.COM."""
import struct


def file_place(data, name=b"OCTA    COM"):
    """The first sector and the size of the file with the 11-byte
    directory name `name` on the image `data`; None if it has none."""
    per_cluster, reserved, fats, root_entries = struct.unpack_from("<BHBH", data, 13)
    per_fat = struct.unpack_from("<H", data, 22)[0]
    root = (reserved + fats * per_fat) * 512
    data_start = reserved + fats * per_fat + root_entries * 32 // 512
    for e in range(root, root + root_entries * 32, 32):
        if data[e:e + 11] == name:
            cluster, size = struct.unpack_from("<HI", data, e + 26)
            return data_start + (cluster - 2) * per_cluster, size
    return None
