#include "engine/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const char* path, std::uint64_t* size, bool* notRegular) {
    if (notRegular) *notRegular = false;
    // O_NONBLOCK keeps the open of a pipe from waiting for a writer; on a
    // regular file it changes nothing.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        if (notRegular) *notRegular = true;
        return -1;
    }
    if (size) *size = static_cast<std::uint64_t>(info.st_size);
    return fd;
}
