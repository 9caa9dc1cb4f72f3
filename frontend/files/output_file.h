// An output file that appears whole or not at all, written the way a
// shell's `>` would write it otherwise.
//
// A new file, or one that replaces a file the folder lets us replace, is
// written as a file without a name in the target's folder (O_TMPFILE),
// which is given the target's name only once it is complete and on disk; a
// crash, SIGKILL included, leaves nothing behind, and until then the target
// is untouched. Where the file system has no unnamed files, a temporary
// file beside the target (".octa-" and eight random letters or digits)
// takes their place; it is removed on any failure and on every signal that
// can be caught, but SIGKILL or a crash leaves it behind.
//
// The target is replaced the way `>` would write it: through symbolic
// links (a dangling one names the file to create), refused when it may not
// be written, and keeping the replaced file's mode (and, for root, its
// owner). Where a new name would not be what `>` gives, the target's own
// contents are replaced instead, the same file given the new bytes: a file
// with other hard links (they see the new contents), one in a folder that
// takes no new name from us (not writable, or sticky and neither the file
// nor the folder ours). The new contents are still made whole first, in an
// unnamed or temporary file of the target's folder or else of $TMPDIR or
// /tmp, so a failure or a signal leaves the target as it was; only a crash
// while they are copied over can leave it cut short.
//
// A pipe, a FIFO or a character device (a terminal, /dev/null) is written
// directly as the file is made, as `>` does: there is nothing to give a
// name to, and a failure or a signal leaves what was written. A stop asked
// for ends the writing at once, even into a pipe whose reader stopped
// reading: what is still buffered is dropped.
//
// A name for one of the descriptors octa was started with (/dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N, or a link to one) is written
// through that descriptor, whatever it holds, as standard output is for
// "-": a regular file the caller opened gets the bytes at its offset (at
// its end when opened to append), beside what the caller writes before and
// after. Nothing written there can be taken back: a failure or a signal
// leaves what was written, as in a pipe.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include <string>

namespace frontend {

class OutputFile {
public:
    // How the target gets its contents.
    enum class Way : uint8_t {
        replace,  // a new file, named over the target once complete
        inPlace,  // the target's own contents replaced once the new ones are complete
        direct,   // a pipe, FIFO, character device or the caller's descriptor, written as the file is made
    };

    // The most bytes the file can hold where it is being made, and what
    // sets that bound.
    struct Room {
        uint64_t bytes = UINT64_MAX;  // UINT64_MAX: no bound known
        bool sizeLimit = false;       // the file size limit (ulimit -f), not the free space
        // The free space where the new contents are made first, $TMPDIR
        // or /tmp (temporaryFolderText), not the target's file system.
        bool temporaryFolder = false;
        // Where the writing starts in the file: the bytes before it count
        // against the file size limit, and `bytes` is what it leaves.
        uint64_t offset = 0;
    };

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Opens the file to write, and makes removing it what a signal handler
    // does when it can't wait (frontend/runner/stop.h). On failure `error`
    // is one line naming the target and the reason.
    bool create(const std::string& path, std::string& error);
    // Writes through `descriptor`, one octa was started with (standard
    // output, say), under `name` in messages; refused when it is not open
    // for writing.
    bool openDescriptor(int descriptor, const std::string& name, std::string& error);
    // Buffered; a failure is remembered and reported by commit.
    bool write(const void* data, size_t size);
    // What is buffered goes out now: for a file written directly.
    bool flush();
    // Goes back to byte `offset` to write over what is there (a video's
    // header, once its length is known); false for a file written directly,
    // which can't go back, or on failure (remembered as write's are).
    bool seek(uint64_t offset);
    bool failed() const { return failed_; }
    int errorNumber() const { return errno_; }
    Way way() const { return way_; }
    // Where the file is made (the file system's free space, for root its
    // reserved blocks too, and the file size limit), once it is open; a
    // regular file written through the caller's descriptor has the room
    // past its offset, anything else written directly no bound.
    Room room() const;
    // Flushes the file to disk, gives it its permissions and its name (over
    // the target) or its contents to the target, and flushes the folder. On
    // failure nothing is left, unless the target's contents were being
    // replaced, which `error` then says, or the file was written directly,
    // where what was written stays.
    bool commit(std::string& error);
    // Drops what was written; harmless when nothing is open.
    void discard();
    // Ends the file once the writing is over, whatever became of it. After
    // a stop asked for (a signal): 128 + the signal's number. A `complete`
    // file is committed: 0. Otherwise, or when it can't be committed: 2,
    // and `error` says why. Either way nothing is left of a file not
    // committed, except what was written directly.
    int end(bool complete, std::string& error);

private:
    void start(const std::string& name);  // drops what was open, and names the next file
    bool refuse(const std::string& why, std::string& error);
    // The stream the file is written through, over `fd`, which it then owns.
    bool writeThrough(int fd, Way way, std::string& error);
    bool fail(int number);
    std::string failureText() const;  // why the writing failed, where it failed
    bool name();
    bool copyIntoTarget();
    // A file to make the new contents in, in `folder`: unnamed where the
    // file system has them (and, when `linkable`, they can be named later),
    // else a temporary name; open for reading too unless `linkable`.
    // Returns the descriptor or -1 (errno).
    int openStage(int folder, bool linkable);
    void setTemporaryName(const std::string& name, int folder);  // ".octa-" and eight characters
    void dropTemporaryName();

    std::string name_;       // as given
    std::string base_;       // the target's name in its folder
    std::string temporary_;  // a name in stageFolder_ while the file has one that is not the target's
    int folder_ = -1;        // the target's folder
    int stageFolder_ = -1;   // the folder the new contents are made in: folder_, or $TMPDIR or /tmp
    int target_ = -1;        // the target itself, when its contents are replaced
    FILE* file_ = nullptr;
    int fd_ = -1;            // under file_
    Way way_ = Way::replace;
    bool unnamed_ = false;   // O_TMPFILE
    bool replaces_ = false;  // the target exists
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    bool temporaryStage_ = false;  // the new contents are made in $TMPDIR or /tmp
    bool copying_ = false;         // the new contents going into the target
    bool failed_ = false;
    bool failedCopying_ = false;   // the failure came while they went into the target
    int errno_ = 0;
};

// The folder for temporary files, as messages name it: "TMPDIR (/path)",
// or "/tmp" where TMPDIR names no absolute path.
std::string temporaryFolderText();

// Removes the temporary file of the one output file open now, if it has a
// name; safe in a signal handler.
void removeTemporaryOutput();

}  // namespace frontend
