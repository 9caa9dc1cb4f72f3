#include "frontend/files/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "frontend/runner/stop.h"
#include "frontend/runner/write_all.h"

namespace frontend {

namespace {

// The temporary file's folder and name where a signal handler can reach
// them: by the folder's descriptor, so that the path's length is no limit.
constexpr size_t temporaryNameLength = 14;  // ".octa-" and eight characters
char temporaryLeaf[temporaryNameLength + 1];
volatile sig_atomic_t temporaryFolder = -1;
volatile sig_atomic_t temporaryNamed = 0;

// As many links as the kernel follows in one path before ELOOP.
constexpr int maxLinks = 40;

// SplitMix64's finaliser: every bit of the result depends on every bit of
// `value`.
uint64_t mixed(uint64_t value) {
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// A name for the file that nothing else uses (checked by whoever takes it):
// eight random letters or digits, from the kernel's random numbers, or
// where it has none to give from the clock, the process and a count,
// mixed so that each character depends on all of them.
std::string temporaryName() {
    static uint64_t counter = 0;
    uint64_t value;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != ssize_t(sizeof value)) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        value = mixed(uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec)) ^
                mixed(uint64_t(getpid()) << 32 | ++counter);
    }
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".octa-";
    for (int i = 0; i < 8; ++i, value /= 36) name += digits[value % 36];
    return name;
}

// The folder named by $TMPDIR, or /tmp where it names no absolute path.
const char* temporaryFolderPath() {
    const char* tmp = getenv("TMPDIR");
    return tmp && tmp[0] == '/' ? tmp : nullptr;
}

int openTemporaryFolder() {
    const char* tmp = temporaryFolderPath();
    return open(tmp ? tmp : "/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// N, for a decimal number of a descriptor ("0", "17"); else -1.
int descriptorNumber(const std::string& text) {
    if (text.empty() || text.size() > 9 || (text[0] == '0' && text.size() > 1)) return -1;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The descriptor `path` names in this process's own list of descriptors
// (/proc/self/fd/N, /proc/PID/fd/N, /dev/fd/N by the link the system makes
// of it), not following a link at its end; else -1.
int descriptorInOwnList(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return -1;
    int n = descriptorNumber(path.substr(slash + 1));
    if (n < 0) return -1;
    char folder[PATH_MAX];
    if (!realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), folder)) return -1;
    const std::string own = "/proc/" + std::to_string(getpid());
    const std::string thread = own + "/task/" + std::to_string(gettid()) + "/fd";
    return folder == own + "/fd" || folder == thread ? n : -1;
}

// Follows symbolic links from `path` to the file they name, which need not
// exist. On the way, a name for one of the process's own descriptors ends
// the walk with `descriptor` its number (else -1): the standard names,
// /dev/stdin, /dev/stdout, /dev/stderr and /dev/fd/N (by their names too,
// where /dev lacks them), and the entries of its list of descriptors, whose
// links are never followed: they name the file, which would be opened
// anew, at its start, rather than written through the descriptor.
// Returns 0 or an errno value.
int followLinks(const std::string& path, std::string& target, int& descriptor) {
    static const char* const standard[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
    descriptor = -1;
    for (int n = 0; n < 3; ++n)
        if (path == standard[n]) descriptor = n;
    if (path.compare(0, 8, "/dev/fd/") == 0) descriptor = descriptorNumber(path.substr(8));
    target = path;
    for (int links = 0; links <= maxLinks; ++links) {
        if (descriptor < 0) descriptor = descriptorInOwnList(target);
        if (descriptor >= 0) return 0;
        struct stat st;
        if (lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode)) return 0;
        char link[PATH_MAX];
        ssize_t n = readlink(target.c_str(), link, sizeof link);
        if (n < 0) return errno;
        if (size_t(n) >= sizeof link) return ENAMETOOLONG;
        std::string next(link, size_t(n));
        size_t slash = target.rfind('/');
        if (next[0] != '/' && slash != std::string::npos) next = target.substr(0, slash + 1) + next;
        target = next;
    }
    return ELOOP;
}

// A folder to make files in by descriptor; one we may not list still
// takes names.
int openFolder(const char* path) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// The bytes a file may still take on the file system of `fd`.
bool freeSpace(int fd, uint64_t& bytes) {
    struct statvfs fs;
    if (fstatvfs(fd, &fs) != 0 || fs.f_frsize == 0) return false;
    bytes = uint64_t(geteuid() == 0 ? fs.f_bfree : fs.f_bavail) * fs.f_frsize;
    return true;
}

// The stream of a file written directly: all of what it is given, or a
// failure; a stop asked for ends the writing between two writes, so that a
// reader that stopped reading can't hold it (the signal handlers don't
// restart calls, and a write cut short after some bytes is no failure).
ssize_t writeDirectly(void* cookie, const char* data, size_t size) {
    const int fd = int(reinterpret_cast<intptr_t>(cookie));
    size_t done = 0;
    while (done < size) {
        if (stopRequested()) {
            errno = EINTR;
            return -1;
        }
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Whoever started us may have left the file description
            // non-blocking: wait until it takes more.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd ready = {fd, POLLOUT, 0};
                if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
            }
            return -1;
        }
        done += size_t(n);
    }
    return ssize_t(size);
}

int closeDirectly(void* cookie) { return close(int(reinterpret_cast<intptr_t>(cookie))); }

}  // namespace

std::string temporaryFolderText() {
    const char* tmp = temporaryFolderPath();
    return tmp ? std::string("TMPDIR (") + tmp + ")" : "/tmp";
}

void removeTemporaryOutput() {
    if (temporaryNamed) unlinkat(temporaryFolder, temporaryLeaf, 0);
}

void OutputFile::setTemporaryName(const std::string& name, int folder) {
    temporaryNamed = 0;
    memcpy(temporaryLeaf, name.c_str(), temporaryNameLength + 1);
    temporaryFolder = folder;
    temporary_ = name;
    temporaryNamed = 1;
}

void OutputFile::dropTemporaryName() {
    temporaryNamed = 0;
    temporary_.clear();
}

bool OutputFile::fail(int number) {
    if (!failed_) failed_ = true, errno_ = number, failedCopying_ = copying_;
    return false;
}

std::string OutputFile::failureText() const {
    const std::string why = strerror(errno_);
    // The file size limit is no fault of the folder.
    if (temporaryStage_ && !failedCopying_ && errno_ != EFBIG)
        return "its new contents can't be written in " + temporaryFolderText() + ": " + why;
    return why;
}

int OutputFile::openStage(int folder, bool linkable) {
    // Contents to be copied are read back.
    const int mode = linkable ? O_WRONLY : O_RDWR;
    // An unnamed file to be named later goes through /proc/self/fd, so
    // both must work.
    int fd = openat(folder, ".", O_TMPFILE | mode | O_CLOEXEC, 0600);
    if (fd >= 0 && linkable) {
        char proc[64];
        snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
        if (access(proc, F_OK) != 0) {
            close(fd);
            fd = -1;
        }
    }
    unnamed_ = fd >= 0;
    if (unnamed_) return fd;
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = temporaryName();
        fd = openat(folder, name.c_str(), O_CREAT | O_EXCL | mode | O_CLOEXEC, 0600);
        if (fd >= 0) {
            setTemporaryName(name, folder);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

void OutputFile::start(const std::string& name) {
    discard();
    name_ = name;
    way_ = Way::replace;
    unnamed_ = false;
    temporaryStage_ = false;
    copying_ = false;
    failed_ = false;
    failedCopying_ = false;
    errno_ = 0;
}

bool OutputFile::refuse(const std::string& why, std::string& error) {
    error = "cannot write " + name_ + ": " + why;
    discard();
    return false;
}

bool OutputFile::writeThrough(int fd, Way way, std::string& error) {
    static const cookie_io_functions_t directly = {nullptr, writeDirectly, nullptr, closeDirectly};
    file_ = way == Way::direct ? fopencookie(reinterpret_cast<void*>(intptr_t(fd)), "wb", directly)
                               : fdopen(fd, "wb");
    if (!file_) {
        int number = errno;
        close(fd);
        return refuse(strerror(number), error);
    }
    fd_ = fd;
    way_ = way;
    return true;
}

bool OutputFile::openDescriptor(int descriptor, const std::string& name, std::string& error) {
    start(name);
    // One that octa opened itself is not the caller's to name: all of
    // those close on exec, which none it was started with can.
    int closing = fcntl(descriptor, F_GETFD);
    int flags = fcntl(descriptor, F_GETFL);
    if (closing < 0 || flags < 0 || (closing & FD_CLOEXEC)) return refuse(strerror(EBADF), error);
    if ((flags & O_ACCMODE) == O_RDONLY) return refuse("it is open for reading only", error);
    int fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return refuse(strerror(errno), error);
    return writeThrough(fd, Way::direct, error);
}

bool OutputFile::create(const std::string& path, std::string& error) {
    start(path);
    auto refuse = [&](const std::string& why) { return this->refuse(why, error); };
    std::string target;
    int descriptor;
    if (int number = followLinks(path, target, descriptor)) return refuse(strerror(number));
    // A descriptor octa was started with, by any of its names: written
    // through, as the caller opened it.
    if (descriptor >= 0) return openDescriptor(descriptor, path, error);

    // A pipe, a FIFO or a character device: written straight, as `>`
    // would.
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
            int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return refuse(strerror(errno));
            return writeThrough(fd, Way::direct, error);
        }
        if (S_ISBLK(st.st_mode)) return refuse("it is a block device");
        if (S_ISSOCK(st.st_mode)) return refuse("it is a socket");
    }

    replaces_ = stat(target.c_str(), &st) == 0;
    if (replaces_) {
        if (S_ISDIR(st.st_mode)) return refuse("it is a directory");
        if (!S_ISREG(st.st_mode)) return refuse("it is not a regular file");
        // As `>` would: a file its user may not write is left alone.
        if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return refuse(strerror(errno));
        mode_ = st.st_mode & 0777;
        owner_ = st.st_uid;
        group_ = st.st_gid;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode_ = 0666 & ~mask;
    }
    size_t slash = target.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    base_ = slash == std::string::npos ? target : target.substr(slash + 1);
    folder_ = openFolder(folderPath.c_str());
    if (folder_ < 0) return refuse(strerror(errno));

    // Where a new name in place of the target would not be what `>` gives:
    // other links to it would keep the old contents, and a folder we may
    // not write, or a sticky one where neither the file nor the folder is
    // ours, lets no name be made or replaced.
    if (replaces_) {
        struct stat folder;
        const uid_t user = geteuid();
        bool sticky = fstat(folder_, &folder) == 0 && (folder.st_mode & S_ISVTX) && user != 0 &&
                      st.st_uid != user && folder.st_uid != user;
        bool newName = faccessat(folder_, ".", W_OK | X_OK, AT_EACCESS) == 0 && !sticky;
        if (st.st_nlink > 1 || !newName) way_ = Way::inPlace;
    }

    int fd = -1;
    if (way_ == Way::inPlace) {
        target_ = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (target_ < 0) return refuse(strerror(errno));
        // The new contents are made whole first, beside the target where
        // the folder allows it, else in the folder for temporary files.
        stageFolder_ = folder_;
        fd = openStage(stageFolder_, false);
        if (fd < 0) {
            temporaryStage_ = true;
            stageFolder_ = openTemporaryFolder();
            if (stageFolder_ >= 0) fd = openStage(stageFolder_, false);
            if (fd < 0)
                return refuse("its new contents can't be made in " + temporaryFolderText() + ": " + strerror(errno));
        }
    } else {
        stageFolder_ = folder_;
        fd = openStage(stageFolder_, true);
    }
    if (fd < 0) return refuse(strerror(errno));
    if (!writeThrough(fd, way_, error)) return false;
    setEmergencyAction(removeTemporaryOutput);
    return true;
}

bool OutputFile::write(const void* data, size_t size) {
    if (failed_ || !file_) return false;
    if (size && fwrite(data, 1, size, file_) != size) fail(errno);
    return !failed_;
}

bool OutputFile::seek(uint64_t offset) {
    if (failed_ || !file_ || way_ == Way::direct) return false;
    if (fseeko(file_, off_t(offset), SEEK_SET) != 0) fail(errno);
    return !failed_;
}

bool OutputFile::flush() {
    if (failed_ || !file_) return false;
    if (fflush(file_) != 0) fail(errno);
    return !failed_;
}

OutputFile::Room OutputFile::room() const {
    Room room;
    if (!file_) return room;
    const int fd = fd_;
    struct stat stage, target;
    uint64_t free;
    if (way_ == Way::direct) {
        // Only a regular file has a bound: written from its offset, or
        // from its end when it was opened to append, over what it holds
        // past there.
        if (fstat(fd, &stage) != 0 || !S_ISREG(stage.st_mode)) return room;
        int flags = fcntl(fd, F_GETFL);
        off_t at = flags >= 0 && (flags & O_APPEND) ? stage.st_size : lseek(fd, 0, SEEK_CUR);
        if (at < 0) at = stage.st_size;
        room.offset = uint64_t(at);
        if (freeSpace(fd, free)) {
            uint64_t past = at < stage.st_size ? uint64_t(stage.st_size - at) : 0;
            room.bytes = free + std::min(past, uint64_t(stage.st_blocks) * 512);
        }
    } else {
        if (freeSpace(fd, free)) room.bytes = free;
        if (way_ == Way::inPlace && freeSpace(target_, free) && fstat(target_, &target) == 0 &&
            fstat(fd, &stage) == 0) {
            // The new contents take their room twice on the target's file
            // system while they are copied, where the old contents give
            // theirs.
            const bool apart = stage.st_dev != target.st_dev;
            room.temporaryFolder = temporaryStage_ && apart;
            uint64_t old = uint64_t(target.st_blocks) * 512;
            uint64_t bytes = apart ? free + old : (free + old) / 2;
            if (bytes < room.bytes) room.bytes = bytes, room.temporaryFolder = false;
        }
    }
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        uint64_t left = limit.rlim_cur > room.offset ? limit.rlim_cur - room.offset : 0;
        if (left < room.bytes) room.bytes = left, room.sizeLimit = true, room.temporaryFolder = false;
    }
    return room;
}

// Gives the complete file the target's name.
bool OutputFile::name() {
    int fd = fd_;
    if (!unnamed_) return renameat(folder_, temporary_.c_str(), folder_, base_.c_str()) == 0 || fail(errno);
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, proc, folder_, base_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return fail(errno);
    // A link can't replace a file: a name of its own first, then renamed
    // over the target in one step.
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = temporaryName();
        setTemporaryName(name, folder_);
        if (linkat(AT_FDCWD, proc, folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return renameat(folder_, name.c_str(), folder_, base_.c_str()) == 0 || fail(errno);
        dropTemporaryName();
        if (errno != EEXIST) return fail(errno);
    }
    return fail(EEXIST);
}

// Gives the target the complete file's contents: from here on a failure
// leaves the target cut short.
bool OutputFile::copyIntoTarget() {
    const int from = fd_;
    copying_ = true;
    if (ftruncate(target_, 0) != 0) return fail(errno);
    off_t at = 0;
    bool kernelCopies = true;  // copy_file_range, until it can't
    char buffer[1 << 16];
    for (;;) {
        ssize_t n;
        if (kernelCopies) {
            n = copy_file_range(from, &at, target_, nullptr, size_t(1) << 30, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopies = false;
                continue;
            }
        } else {
            n = pread(from, buffer, sizeof buffer, at);
            if (n > 0) {
                if (!writeAll(target_, buffer, size_t(n))) return fail(errno);
                at += n;
            }
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        if (n == 0) break;
    }
    return fsync(target_) == 0 || fail(errno);
}

bool OutputFile::commit(std::string& error) {
    if (!file_) {
        error = "cannot write " + name_;
        return false;
    }
    int fd = fd_;
    if (!failed_ && fflush(file_) != 0) fail(errno);
    if (way_ == Way::direct) {
        if (fclose(file_) != 0 && !failed_) fail(errno);
        file_ = nullptr;
        fd_ = -1;
        if (failed_) error = "cannot write " + name_ + ": " + strerror(errno_);
        return !failed_;
    }
    // The owner first, then the mode, which never carries set-id bits over:
    // an image or a trace is nothing to run. Contents given to the target
    // keep its own.
    if (!failed_ && replaces_ && way_ == Way::replace) {
        if (geteuid() == 0) {
            if (fchown(fd, owner_, group_) != 0) fail(errno);
        } else {
            int ignored = fchown(fd, uid_t(-1), group_);  // keeps the group where the user may
            (void)ignored;
        }
    }
    if (!failed_ && way_ == Way::replace && fchmod(fd, mode_) != 0) fail(errno);
    if (!failed_ && way_ == Way::replace && fsync(fd) != 0) fail(errno);
    // A signal that came while the file was being flushed still means no
    // file: the last moment to keep it nameless.
    if (!failed_ && stopRequested()) fail(EINTR);
    bool cut = false;
    if (!failed_ && way_ == Way::inPlace) {
        cut = !copyIntoTarget();
    } else if (!failed_ && name()) {
        dropTemporaryName();
    }
    if (fclose(file_) != 0 && !failed_) fail(errno);
    file_ = nullptr;
    fd_ = -1;
    if (failed_) {
        error = "cannot write " + name_ + ": " + failureText() + (cut ? "; it is left cut short" : "");
        discard();
        return false;
    }
    // The new name survives a crash of the machine too. Some file systems
    // can't flush a folder; the file has its name either way.
    if (way_ == Way::replace) fsync(folder_);
    discard();
    return true;
}

int OutputFile::end(bool complete, std::string& error) {
    int status = 2;
    if (int signal = stopRequested()) {
        discard();
        status = 128 + signal;
    } else if (complete) {
        status = commit(error) ? 0 : 2;
    } else {
        error = "cannot write " + name_ + (failed_ ? ": " + failureText() : "");
        discard();
    }
    setEmergencyAction(nullptr);
    return status;
}

void OutputFile::discard() {
    // What is still buffered is dropped, not written: into a pipe whose
    // reader stopped reading, that write would never end.
    if (file_) {
        __fpurge(file_);
        fclose(file_);
    }
    file_ = nullptr;
    fd_ = -1;
    if (!temporary_.empty()) {
        unlinkat(stageFolder_, temporary_.c_str(), 0);
        dropTemporaryName();
    }
    if (stageFolder_ >= 0 && stageFolder_ != folder_) close(stageFolder_);
    stageFolder_ = -1;
    if (folder_ >= 0) close(folder_);
    folder_ = -1;
    if (target_ >= 0) close(target_);
    target_ = -1;
}

}  // namespace frontend
