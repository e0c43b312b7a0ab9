#pragma once
// A file's bytes mapped read-only into memory, so that the reader and the
// record scan look at the same bytes without copying them out of the page
// cache, and the file is read from the disk once.
#include <cstddef>
#include <string>

#include "engine/Engine.h"

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // D3DRMERR_FILENOTFOUND when the path is not a regular file that can be
    // opened, D3DRMERR_BADFILE when it cannot be mapped; error() says why.
    HRESULT Open(const char* path);
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    const std::string& error() const { return error_; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::string error_;
};
