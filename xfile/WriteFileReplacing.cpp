#include "xfile/WriteFileReplacing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

TFileWriteResult Failure(const std::string& path, const char* what, int error) {
    return {D3DRMERR_BADFILE, "Cannot " + std::string(what) + " \"" + path + "\": " + std::strerror(error)};
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, std::string_view bytes, int* error) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Makes the rename itself durable; a folder that cannot be synced is not
// an error, the data is already on disk.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The owner is kept where the process may set it (as root); otherwise the
// file becomes the saver's, as any new file would.
void KeepOwner(int fd, const struct stat& old) {
    const int kept = ::fchown(fd, old.st_uid, old.st_gid);
    static_cast<void>(kept);
}

// A symbolic link is replaced by replacing the file it points at, so the
// link stays.
std::string ResolvedTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string resolved(real);
    std::free(real);
    return resolved;
}

}  // namespace

TFileWriteResult WriteFileReplacing(const std::string& requested, std::string_view bytes) {
    if (requested.empty()) return {D3DRMERR_BADFILE, "Cannot write a file without a name"};
    const std::string path = ResolvedTarget(requested);
    const std::string folder = FolderOf(path);
    const std::size_t slash = path.rfind('/');
    // The temporary name is the target's, shortened so that it stays a
    // valid file name.
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
    std::vector<char> temp;
    const std::string pattern = folder + "/." + name + ".XXXXXX";
    temp.assign(pattern.begin(), pattern.end());
    temp.push_back('\0');

    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return Failure(path, "create a file beside", errno);
    const std::string tempPath(temp.data());
    auto fail = [&](const char* what, int error) {
        ::close(fd);
        ::unlink(tempPath.c_str());
        return Failure(path, what, error);
    };

    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    if (existed) KeepOwner(fd, old);
    if (::fchmod(fd, existed ? (old.st_mode & 07777) : NewFileMode()) != 0)
        return fail("set the permissions of", errno);
    int error = 0;
    if (!WriteAll(fd, bytes, &error)) return fail("write", error);
    if (::fsync(fd) != 0) return fail("flush", errno);
    if (::close(fd) != 0) {
        const int closeError = errno;
        ::unlink(tempPath.c_str());
        return Failure(path, "write", closeError);
    }
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(tempPath.c_str());
        return Failure(path, "replace", renameError);
    }
    SyncFolder(folder);
    return {};
}
