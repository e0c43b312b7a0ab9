/*
 * Saves a list of profile entries into an INI file in three stages: every entry is checked by
 * RefusedProfileEntry, the current file is read whole, and the bytes edited through ProfileText go
 * to ReplaceFileContents. Each failure becomes one message through Fail, so the caller gets false
 * and a single text.
 */
#include "dxenum/ProfileFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "engine/FileReplace.h"

namespace {

// The file's bytes, "" for a missing file; the errno of a failed read.
int ReadWholeFile(const std::string& path, std::string* bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file is no error: 0 comes back and *bytes stays as the caller passed it, so
    // editing starts from an empty text.
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    char buffer[1 << 16];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried rather than taken as an error or as the end of
        // the file.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        bytes->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return error;
}

std::string Refusal(const std::string& path, const ProfileEntry& entry, const std::string& problem) {
    return "cannot save " + path + ": key \"" + entry.key + "\" of section \"" + entry.section + "\" refused: " + problem;
}

bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

}  // namespace

bool WriteProfileStrings(const std::string& path, const std::vector<ProfileEntry>& entries, std::string* error) {
    try {
        // All entries are checked before the file is touched, so one refused entry anywhere in the
        // list leaves the file unread and unchanged.
        for (const ProfileEntry& entry : entries) {
            const std::string problem = RefusedProfileEntry(entry.section, entry.key, entry.value);
            if (!problem.empty()) return Fail(error, Refusal(path, entry, problem));
        }
        std::string bytes;
        if (const int readError = ReadWholeFile(path, &bytes))
            return Fail(error, "cannot save " + path + ": cannot read the old file: " + std::strerror(readError));
        ProfileText text(std::move(bytes));
        for (const ProfileEntry& entry : entries) text.Write(entry.section, entry.key, entry.value);
        std::string message;
        const HRESULT hr = ReplaceFileContents(path, text.Bytes(), &message);
        if (hr == D3DRMERR_BADALLOC) return Fail(error, "cannot save " + path + ": out of memory");
        if (hr != D3DRM_OK) return Fail(error, std::move(message));
        return true;
    } catch (const std::bad_alloc&) {
        return Fail(error, "cannot save " + path + ": out of memory");
    }
}
