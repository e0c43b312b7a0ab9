#include "engine/xof/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/xof/XofCommon.h"

namespace xof {
namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process umask, read without changing it (umask(2) can only be read by
// setting it, which would race with other threads creating files).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Umask:") {
            unsigned value = 022;
            status >> std::oct >> value;
            return static_cast<mode_t>(value & 0777);
        }
        status.ignore(1 << 16, '\n');
    }
    return 022;
}

// The file a save lands in: the target, or for a symbolic link the file it
// points at (a dangling link is replaced itself).
std::string Resolve(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    char* real = ::realpath(target.c_str(), nullptr);
    if (!real) return target;
    std::string resolved = real;
    std::free(real);
    return resolved;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target) : target_(target), final_(Resolve(target)) {
    struct stat st {};
    const bool exists = ::stat(final_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // Without waiting: a pipe nothing reads from would block the open
        // for ever; it fails instead (ENXIO). Writes then block as usual.
        fd_ = ::open(final_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) Failed("cannot open it", errno);
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) Failed("cannot open it", errno);
        return;
    }
    // Everything that allocates comes before the file exists: a constructor
    // that throws has no destructor to remove it.
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    temp_ = FolderOf(final_) + "/." + BaseOf(final_) + ".XXXXXX";
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) {
        const int error = errno;
        temp_.clear();
        Failed("cannot create a new file in its folder", error);
    }
    if (::fchmod(fd_, mode) != 0) Failed("cannot set the new file's permissions", errno);
}

ReplacingFile::~ReplacingFile() {
    if (!done_) Discard();
}

void ReplacingFile::Discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    done_ = true;
}

void ReplacingFile::Failed(const char* what, int error) {
    Discard();
    Fail(D3DRMERR_BADFILE, "cannot save " + target_ + ": " + what + ": " + std::strerror(error));
}

void ReplacingFile::Write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Failed("write failed", errno);
        if (n == 0) Failed("write failed", EIO);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void ReplacingFile::Commit() {
    const std::string folder = FolderOf(final_);  // nothing may throw after the rename
    if (!temp_.empty() && ::fsync(fd_) != 0) Failed("flush to disk failed", errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Failed("close failed", errno);
    if (!temp_.empty() && ::rename(temp_.c_str(), final_.c_str()) != 0) Failed("cannot rename the new file over it", errno);
    done_ = true;
    // The rename itself reaches the disk with the folder; a failure here
    // loses nothing the old file had.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace xof
