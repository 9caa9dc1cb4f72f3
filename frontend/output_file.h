// An output file that appears whole or not at all: everything goes to a
// temporary file beside the target, which is renamed over the target only
// once it is complete. Until then the target is untouched; on any failure,
// and on a signal, the temporary file is removed.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include <string>

namespace frontend {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Creates the temporary file. On failure `error` is one line naming the
    // target and the reason.
    bool create(const std::string& path, std::string& error);
    // Buffered; a failure is remembered and reported by commit.
    bool write(const void* data, size_t size);
    bool failed() const { return failed_; }
    int errorNumber() const { return errno_; }
    // Flushes, gives the file the usual permissions and renames it over the
    // target. On failure the temporary file is removed.
    bool commit(std::string& error);
    // Removes the temporary file; harmless when there is none.
    void discard();

private:
    std::string name_;  // as given
    std::string path_;  // where it goes, through a symbolic link
    std::string tempPath_;
    FILE* file_ = nullptr;
    bool failed_ = false;
    int errno_ = 0;
};

// Removes the temporary file of the one output file open now, if any; safe
// in a signal handler.
void removeTemporaryOutput();

}  // namespace frontend
