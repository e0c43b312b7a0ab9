#pragma once
// A file written beside its target and renamed over it only once every byte
// is on disk, so that a failed save (full disk, I/O error, out of memory)
// leaves the old file as it was and no stray file behind.
//
// The new file is made with mkstemp in the target's folder, takes the
// target's permission bits when the target exists (else 0666 less the
// umask, as a plain create would), and is flushed with fsync before the
// rename. A symbolic link as the target is kept: the file it points at is
// replaced. A target that exists but is not a regular file (a device, a
// pipe) cannot be replaced: it is written in place.
#include <cstddef>
#include <string>

namespace xof {

class ReplacingFile {
public:
    // Raise XofFailure (D3DRMERR_BADFILE, "cannot save PATH: what failed:
    // strerror text") when the new file cannot be made.
    explicit ReplacingFile(const std::string& target);
    // Removes the new file unless Commit() succeeded.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Raise XofFailure as above on any failed or short write.
    void Write(const char* data, std::size_t size);
    // fsync, close and rename over the target (each checked).
    void Commit();

private:
    [[noreturn]] void Failed(const char* what, int error);
    void Discard() noexcept;

    std::string target_;  // the path given, for messages
    std::string final_;   // where the data goes in the end
    std::string temp_;    // empty when writing in place
    int fd_ = -1;
    bool done_ = false;
};

}  // namespace xof
