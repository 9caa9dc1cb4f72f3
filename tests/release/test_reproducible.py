"""scripts/release, run twice on the same commit, gives the same files byte
for byte: each time from a clone of its own in another folder, one with
its files an hour younger and built under another umask and in another
time zone, one after the other, with SOURCE_DATE_EPOCH left to the script
(the commit's time).

Usage: test_reproducible.py SOURCE_DIR

The clones are of the tree as it stands in SOURCE_DIR (its files that git
tracks or would track), each committed once in a repository of its own
at the time of SOURCE_DIR's last commit, so that both are the one commit.
Each build runs with CMAKE_BUILD_PARALLEL_LEVEL jobs (4 unless set)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

SOURCE = os.path.abspath(sys.argv[1])


def git(folder, *args, env=None):
    return subprocess.run(["git", "-C", folder, *args], check=True, capture_output=True, env=env).stdout


def clone(folder, younger_by):
    """The tree of SOURCE as one commit in `folder`, its files' times moved
    on by `younger_by` seconds."""
    names = [n for n in git(SOURCE, "ls-files", "-z", "--cached", "--others", "--exclude-standard")
             .decode().split("\0") if n and os.path.lexists(os.path.join(SOURCE, n))]
    for name in names:
        target = os.path.join(folder, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(SOURCE, name), target, follow_symlinks=False)
        if younger_by and not os.path.islink(target):
            st = os.stat(target)
            os.utime(target, (st.st_atime + younger_by, st.st_mtime + younger_by))
    when = git(SOURCE, "log", "-1", "--format=%ct").decode().strip()
    env = dict(os.environ, GIT_AUTHOR_DATE=f"@{when} +0000", GIT_COMMITTER_DATE=f"@{when} +0000",
               GIT_AUTHOR_NAME="octa", GIT_AUTHOR_EMAIL="octa@example.org",
               GIT_COMMITTER_NAME="octa", GIT_COMMITTER_EMAIL="octa@example.org")
    git(folder, "init", "-q", env=env)
    git(folder, "add", "-A", env=env)
    git(folder, "commit", "-q", "-m", "the tree under test", env=env)


def release(folder, umask, zone):
    env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    env["TZ"] = zone
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
    run = subprocess.run([os.path.join(folder, "scripts", "release")], cwd=folder, env=env,
                         preexec_fn=lambda: os.umask(umask), capture_output=True, text=True)
    if run.returncode != 0:
        raise AssertionError(f"scripts/release in {folder} ended with {run.returncode}:\n{run.stdout}{run.stderr}")
    dist = os.path.join(folder, "build", "dist")
    files = {}
    for name in sorted(os.listdir(dist)):
        with open(os.path.join(dist, name), "rb") as f:
            files[name] = f.read()
    return files


def zip_differences(one, other):
    """What differs between two zips, entry by entry."""
    import io
    with zipfile.ZipFile(io.BytesIO(one)) as a, zipfile.ZipFile(io.BytesIO(other)) as b:
        if a.namelist() != b.namelist():
            return [f"entries {a.namelist()} against {b.namelist()}"]
        out = []
        for x, y in zip(a.infolist(), b.infolist()):
            for field in ("date_time", "external_attr", "create_system", "compress_type", "CRC"):
                if getattr(x, field) != getattr(y, field):
                    out.append(f"{x.filename}: {field} {getattr(x, field)} against {getattr(y, field)}")
        return out


class Reproducible(unittest.TestCase):
    def test_two_builds_in_two_folders_give_the_same_files(self):
        with tempfile.TemporaryDirectory(prefix="octa-release-") as top:
            first = os.path.join(top, "one", "octa")
            second = os.path.join(top, "two", "deeper", "octa-again")
            clone(first, 0)
            clone(second, 3600)
            # Nine hours apart: a time written in local time differs.
            a = release(first, 0o022, "UTC")
            b = release(second, 0o002, "Asia/Tokyo")
        self.assertEqual(sorted(a), sorted(b))
        for name in ("octa-dos.zip", "octa-web.zip", "octa.img"):
            self.assertIn(name, a)
        self.assertTrue(any(n.endswith(".deb") for n in a), sorted(a))
        differ = [n for n in a if a[n] != b[n]]
        details = [d for n in differ if n.endswith(".zip") for d in zip_differences(a[n], b[n])]
        self.assertEqual(differ, [], "\n".join(details))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
