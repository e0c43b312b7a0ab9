#pragma once
// A file opened to read it, refusing anything that is not a regular file
// without waiting: opening a named pipe would block until something writes
// to it, and a folder or a device holds no file to read. Every reader of
// the engine and of the scene files opens through this.
#include <cstddef>
#include <cstdint>

class RegularFile {
public:
    // Opens path for reading (close-on-exec). When that fails, NotRegular()
    // tells whether the path names something other than a regular file;
    // otherwise errno tells why.
    explicit RegularFile(const char* path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    bool NotRegular() const { return notRegular_; }
    int Fd() const { return fd_; }
    // The file's size when it was opened.
    std::uint64_t Size() const { return size_; }
    // Fills up to n bytes, retrying interrupted reads; fewer only at the end
    // of the file. -1 on a read error.
    long long ReadFull(char* dst, std::size_t n);

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool notRegular_ = false;
};
