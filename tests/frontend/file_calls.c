/* Loaded into octa with LD_PRELOAD by the recording tests, to see how it
 * writes its files:
 *   FILE_CALLS_LOG=path     appends one line per call that makes a file
 *                           durable, names it or removes a name (fsync,
 *                           link, rename, unlink);
 *   FILE_CALLS_NO_TMPFILE=1 answers unnamed files (O_TMPFILE) with
 *                           EOPNOTSUPP, as a file system without them does;
 *   FILE_CALLS_SLOW_FSYNC=s makes flushing a file (not a folder) take s
 *                           seconds, as a slow disk does, unless a signal
 *                           cuts the wait short;
 *   FILE_CALLS_WATCH=path   logs "missing NAME after CALL" when a call that
 *                           removes, links or renames a name leaves `path`
 *                           naming nothing: a file replaced in one step
 *                           never does.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void note(const char* format, ...) {
    const char* path = getenv("FILE_CALLS_LOG");
    if (!path) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0) return;
    if (n > (int)sizeof line - 2) n = sizeof line - 2;
    line[n++] = '\n';
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t ignored = write(fd, line, (size_t)n);
    (void)ignored;
    close(fd);
}

static const char* base(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

static int tmpfileRefused(int flags) {
    const char* value = getenv("FILE_CALLS_NO_TMPFILE");
    return (flags & O_TMPFILE) == O_TMPFILE && value && *value == '1';
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

typedef int (*OpenAt)(int, const char*, int, ...);

static int openVia(const char* real, int dir, const char* path, int flags, va_list args) {
    mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
    if (tmpfileRefused(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ((OpenAt)dlsym(RTLD_NEXT, real))(dir, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int fd = openVia("openat", dir, path, flags, args);
    va_end(args);
    return fd;
}

int openat64(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int fd = openVia("openat64", dir, path, flags, args);
    va_end(args);
    return fd;
}

static void watch(const char* call) {
    const char* path = getenv("FILE_CALLS_WATCH");
    struct stat st;
    int saved = errno;
    if (path && lstat(path, &st) != 0) note("missing %s after %s", base(path), call);
    errno = saved;
}

int fsync(int fd) {
    struct stat st;
    int folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    note("fsync %s", folder ? "folder" : "file");
    const char* slow = getenv("FILE_CALLS_SLOW_FSYNC");
    if (slow && !folder) sleep((unsigned)atoi(slow));
    return REAL(fsync)(fd);
}

int linkat(int olddir, const char* old, int newdir, const char* new, int flags) {
    note("link %s", base(new));
    int result = REAL(linkat)(olddir, old, newdir, new, flags);
    watch("link");
    return result;
}

int link(const char* old, const char* new) {
    note("link %s", base(new));
    int result = REAL(link)(old, new);
    watch("link");
    return result;
}

int renameat(int olddir, const char* old, int newdir, const char* new) {
    note("rename %s %s", base(old), base(new));
    int result = REAL(renameat)(olddir, old, newdir, new);
    watch("rename");
    return result;
}

int renameat2(int olddir, const char* old, int newdir, const char* new, unsigned flags) {
    note("rename %s %s", base(old), base(new));
    int result = REAL(renameat2)(olddir, old, newdir, new, flags);
    watch("rename");
    return result;
}

int rename(const char* old, const char* new) {
    note("rename %s %s", base(old), base(new));
    int result = REAL(rename)(old, new);
    watch("rename");
    return result;
}

int unlinkat(int dir, const char* path, int flags) {
    note("unlink %s", base(path));
    int result = REAL(unlinkat)(dir, path, flags);
    watch("unlink");
    return result;
}

int unlink(const char* path) {
    note("unlink %s", base(path));
    int result = REAL(unlink)(path);
    watch("unlink");
    return result;
}

int remove(const char* path) {
    note("unlink %s", base(path));
    int result = REAL(remove)(path);
    watch("unlink");
    return result;
}
