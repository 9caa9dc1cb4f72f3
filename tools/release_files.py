"""What the tools that write octa's release files share (release/make-archive,
platform/boot/make-image): writing a file whole or not at all, and the DOS
time stamp of a file put into an archive or onto a disk.

Both are imported by path: a tool puts this folder on sys.path first.
"""
import os
import tempfile
import time

# The earliest time DOS can record: 1 January 1980, 00:00:00.
DOS_EPOCH = (1980, 1, 1, 0, 0, 0)


def write_whole(target, content):
    """Writes `target`, mode 644, from `content`, bytes or a function that
    writes into the open file it is given: into a temporary file beside it
    that then takes its name, so that a reader never finds half a file and
    a failed write leaves what was there."""
    folder = os.path.dirname(os.path.abspath(target))
    fd, temporary = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(target) + ".")
    try:
        with os.fdopen(fd, "wb") as out:
            if callable(content):
                content(out)
            else:
                out.write(content)
        os.chmod(temporary, 0o644)
        os.replace(temporary, target)
    except BaseException:
        os.unlink(temporary)
        raise


def utc_dos_time(seconds):
    """The time DOS records for `seconds` since 1970, taken as UTC so that
    every machine writes the same, as (year, month, day, hour, minute,
    second), no earlier than 1980."""
    return max(tuple(time.gmtime(seconds)[:6]), DOS_EPOCH)


def dos_time(path):
    """The time DOS records for the file at `path`, as utc_dos_time gives
    it: SOURCE_DATE_EPOCH when it is set, else the file's own time in
    local time, as DOS keeps its clock. The caller rounds the seconds down
    to even, where DOS keeps them so."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch:
        return utc_dos_time(int(epoch))
    return max(tuple(time.localtime(int(os.stat(path).st_mtime))[:6]), DOS_EPOCH)


def dos_stamp(when):
    """A time as dos_time or utc_dos_time give it, as a FAT directory
    entry holds it: the time word (hour, minute, seconds / 2) and the date
    word (years from 1980, month, day)."""
    year, month, day, hour, minute, second = when
    return (hour << 11 | minute << 5 | second // 2), ((year - 1980) << 9 | month << 5 | day)
