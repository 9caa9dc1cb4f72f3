// An output file that appears whole or not at all. It is written as a file
// without a name in the target's folder (O_TMPFILE), which is given the
// target's name only once it is complete and on disk; a crash, SIGKILL
// included, leaves nothing behind, and until then the target is untouched.
// Where the file system has no unnamed files, a temporary file beside the
// target takes their place; it is removed on any failure and on a signal.
//
// The target is replaced the way a shell's `>` would write it: through
// symbolic links (a dangling one names the file to create), refused when it
// may not be written, and keeping the replaced file's mode (and, for root,
// its owner).
#pragma once

#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>

#include <string>

namespace frontend {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Opens the file to write, and makes removing it what a signal handler
    // does when it can't wait (frontend/runner/stop.h). On failure `error`
    // is one line naming the target and the reason.
    bool create(const std::string& path, std::string& error);
    // Buffered; a failure is remembered and reported by commit.
    bool write(const void* data, size_t size);
    bool failed() const { return failed_; }
    int errorNumber() const { return errno_; }
    // Flushes the file to disk, gives it its permissions and its name (over
    // the target), and flushes the folder. On failure nothing is left.
    bool commit(std::string& error);
    // Drops what was written; harmless when nothing is open.
    void discard();
    // Ends the file once the writing is over, whatever became of it. After
    // a stop asked for (a signal) nothing is left: 128 + the signal's
    // number. A `complete` file is committed: 0. Otherwise, or when it
    // can't be committed, nothing is left: 2, and `error` says why.
    int end(bool complete, std::string& error);

private:
    bool fail(int number);
    bool name();
    void setTemporaryName(const std::string& name);  // ".octa-" and eight characters
    void dropTemporaryName();

    std::string name_;  // as given
    std::string base_;        // the target's name in it
    std::string temporary_;  // a name in the folder while the file has one that is not the target's
    int folder_ = -1;
    FILE* file_ = nullptr;
    bool unnamed_ = false;   // O_TMPFILE
    bool replaces_ = false;  // the target exists
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    bool failed_ = false;
    int errno_ = 0;
};

// Removes the temporary file of the one output file open now, if it has a
// name; safe in a signal handler.
void removeTemporaryOutput();

}  // namespace frontend
