#include "frontend/files/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "frontend/runner/stop.h"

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

// Follows symbolic links from `path` to the file they name, which need not
// exist. Returns 0 or an errno value.
int followLinks(const std::string& path, std::string& target) {
    target = path;
    for (int links = 0; links <= maxLinks; ++links) {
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

// A name for the file that nothing else uses (checked by whoever takes it).
std::string temporaryName() {
    static unsigned counter = 0;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long value = (unsigned long)now.tv_nsec ^ ((unsigned long)getpid() << 20) ^ (++counter * 2654435761u);
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".octa-";
    for (int i = 0; i < 8; ++i, value /= 36) name += digits[value % 36];
    return name;
}

}  // namespace

void removeTemporaryOutput() {
    if (temporaryNamed) unlinkat(temporaryFolder, temporaryLeaf, 0);
}

void OutputFile::setTemporaryName(const std::string& name) {
    temporaryNamed = 0;
    memcpy(temporaryLeaf, name.c_str(), temporaryNameLength + 1);
    temporaryFolder = folder_;
    temporary_ = name;
    temporaryNamed = 1;
}

void OutputFile::dropTemporaryName() {
    temporaryNamed = 0;
    temporary_.clear();
}

bool OutputFile::fail(int number) {
    if (!failed_) failed_ = true, errno_ = number;
    return false;
}

bool OutputFile::create(const std::string& path, std::string& error) {
    discard();
    name_ = path;
    failed_ = false;
    errno_ = 0;
    auto refuse = [&](const std::string& why) {
        error = "cannot write " + path + ": " + why;
        discard();
        return false;
    };

    std::string target;
    if (int number = followLinks(path, target)) return refuse(strerror(number));
    struct stat st;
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
    folder_ = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return refuse(strerror(errno));

    // The unnamed file is named later through /proc/self/fd, so both must
    // work; otherwise a named temporary file.
    int fd = openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    unnamed_ = fd >= 0;
    if (unnamed_) {
        char proc[64];
        snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
        if (access(proc, F_OK) != 0) {
            close(fd);
            unnamed_ = false;
        }
    }
    if (!unnamed_) {
        for (int tries = 0; tries < 100; ++tries) {
            std::string name = temporaryName();
            fd = openat(folder_, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0) {
                setTemporaryName(name);
                break;
            }
            if (errno != EEXIST) break;
        }
        if (fd < 0) return refuse(strerror(errno));
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
        int number = errno;
        close(fd);
        return refuse(strerror(number));
    }
    setEmergencyAction(removeTemporaryOutput);
    return true;
}

bool OutputFile::write(const void* data, size_t size) {
    if (failed_ || !file_) return false;
    if (size && fwrite(data, 1, size, file_) != size) fail(errno);
    return !failed_;
}

// Gives the complete file the target's name.
bool OutputFile::name() {
    int fd = fileno(file_);
    if (!unnamed_) return renameat(folder_, temporary_.c_str(), folder_, base_.c_str()) == 0 || fail(errno);
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, proc, folder_, base_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return fail(errno);
    // A link can't replace a file: a name of its own first, then renamed
    // over the target in one step.
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = temporaryName();
        setTemporaryName(name);
        if (linkat(AT_FDCWD, proc, folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return renameat(folder_, name.c_str(), folder_, base_.c_str()) == 0 || fail(errno);
        dropTemporaryName();
        if (errno != EEXIST) return fail(errno);
    }
    return fail(EEXIST);
}

bool OutputFile::commit(std::string& error) {
    if (!file_) {
        error = "cannot write " + name_;
        return false;
    }
    int fd = fileno(file_);
    if (!failed_ && fflush(file_) != 0) fail(errno);
    // The owner first, then the mode, which never carries set-id bits over:
    // an image or a trace is nothing to run.
    if (!failed_ && replaces_) {
        if (geteuid() == 0) {
            if (fchown(fd, owner_, group_) != 0) fail(errno);
        } else {
            int ignored = fchown(fd, uid_t(-1), group_);  // keeps the group where the user may
            (void)ignored;
        }
    }
    if (!failed_ && fchmod(fd, mode_) != 0) fail(errno);
    if (!failed_ && fsync(fd) != 0) fail(errno);
    // A signal that came while the file was being flushed still means no
    // file: the last moment to keep it nameless.
    if (!failed_ && stopRequested()) fail(EINTR);
    if (!failed_ && name()) dropTemporaryName();
    if (fclose(file_) != 0 && !failed_) fail(errno);
    file_ = nullptr;
    if (failed_) {
        error = "cannot write " + name_ + ": " + strerror(errno_);
        discard();
        return false;
    }
    // The new name survives a crash of the machine too. Some file systems
    // can't flush a folder; the file has its name either way.
    fsync(folder_);
    close(folder_);
    folder_ = -1;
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
        error = "cannot write " + name_ + (failed_ ? std::string(": ") + strerror(errno_) : "");
        discard();
    }
    setEmergencyAction(nullptr);
    return status;
}

void OutputFile::discard() {
    if (file_) fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) {
        unlinkat(folder_, temporary_.c_str(), 0);
        dropTemporaryName();
    }
    if (folder_ >= 0) close(folder_);
    folder_ = -1;
}

}  // namespace frontend
