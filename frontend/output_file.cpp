/*
 * Data passes through a stdio stream into a temporary file, and only the rename in commit puts it
 * under the target's name. After create, write keeps the first error and refuses further data, and
 * commit or discard ends the attempt. The temporary name also sits in a buffer shared by every
 * OutputFile, so only one can be open at a time.
 */
#include "frontend/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace frontend {

// The temporary file's name where a signal handler can reach it.
static char temporaryName[PATH_MAX];
// Raised only after mkostemp has filled in the name, so a handler never unlinks the bare template.
static volatile sig_atomic_t temporaryNamed = 0;

void removeTemporaryOutput() {
    if (temporaryNamed) unlink(temporaryName);
}

bool OutputFile::create(const std::string& path, std::string& error) {
    discard();
    name_ = path;
    path_ = path;
    failed_ = false;
    struct stat st;
    // stat follows links, so a link to a directory is refused too, while a path that doesn't exist
    // yet passes.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = "cannot write " + path + (S_ISDIR(st.st_mode) ? ": it is a directory" : ": it is not a regular file");
        return false;
    }
    // Through a symbolic link to a file, the file is replaced and the link
    // kept.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (real) path_ = real;
        free(real);
    }
    size_t slash = path_.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    // The same directory keeps the rename within one file system; out/a.png gives
    // out/.a.png.XXXXXX.
    std::string temp = dir + "." + base + ".XXXXXX";
    if (temp.size() >= sizeof temporaryName) {
        error = "cannot write " + path + ": the name is too long";
        return false;
    }
    memcpy(temporaryName, temp.c_str(), temp.size() + 1);
    int fd = mkostemp(temporaryName, O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    temporaryNamed = 1;
    tempPath_ = temporaryName;
    file_ = fdopen(fd, "wb");
    if (!file_) {
        error = "cannot write " + path + ": " + strerror(errno);
        close(fd);
        discard();
        return false;
    }
    return true;
}

bool OutputFile::write(const void* data, size_t size) {
    if (failed_ || !file_) return false;
    if (size && fwrite(data, 1, size, file_) != size) {
        failed_ = true;
        errno_ = errno;
    }
    return !failed_;
}

bool OutputFile::commit(std::string& error) {
    if (!file_) {
        error = "cannot write " + name_;
        return false;
    }
    if (!failed_ && fflush(file_) != 0) failed_ = true, errno_ = errno;
    // mkostemp made the file private; give it what a new file gets.
    mode_t mask = umask(0);
    // The mask can be read only by setting it, hence the immediate restore; 022 turns 0666 into
    // 0644.
    umask(mask);
    if (!failed_ && fchmod(fileno(file_), 0666 & ~mask) != 0) failed_ = true, errno_ = errno;
    // Closed even after a failure, to release the stream, but an earlier error number is kept.
    if (fclose(file_) != 0 && !failed_) failed_ = true, errno_ = errno;
    file_ = nullptr;
    if (!failed_ && rename(tempPath_.c_str(), path_.c_str()) != 0) failed_ = true, errno_ = errno;
    if (failed_) {
        error = "cannot write " + name_ + ": " + strerror(errno_);
        discard();
        return false;
    }
    temporaryNamed = 0;
    // With the name empty, the destructor's discard has nothing to unlink.
    tempPath_.clear();
    return true;
}

void OutputFile::discard() {
    if (file_) fclose(file_);
    file_ = nullptr;
    if (!tempPath_.empty()) {
        temporaryNamed = 0;
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

}  // namespace frontend
