/*
 * Maps a regular file read-only: Open opens it, checks that it is a regular file, maps its full
 * length and closes the descriptor, which the mapping does not need; the destructor unmaps.
 * Failures set error_ and leave data null.
 */
#include "tools/qx/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

MappedFile::~MappedFile() {
    if (size_ > 0) ::munmap(const_cast<char*>(data_), size_);
}

HRESULT MappedFile::Open(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error_ = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return D3DRMERR_FILENOTFOUND;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error_ = std::string(path) + " is not a regular file";
        return D3DRMERR_FILENOTFOUND;
    }
    size_ = static_cast<std::size_t>(st.st_size);
    // An empty file is not mapped: it succeeds with null data and size 0.
    if (size_ == 0) {
        ::close(fd);
        return D3DRM_OK;
    }
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    // close may change errno, so the mmap error is kept first.
    const int mapErrno = errno;
    ::close(fd);
    if (p == MAP_FAILED) {
        size_ = 0;
        error_ = std::string("cannot map ") + path + ": " + std::strerror(mapErrno);
        return D3DRMERR_BADFILE;
    }
    // Read once from start to end.
    ::madvise(p, size_, MADV_SEQUENTIAL);
    data_ = static_cast<const char*>(p);
    return D3DRM_OK;
}
