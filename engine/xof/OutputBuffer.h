#pragma once
// A buffered sink for the writer: bytes go to a file being saved, to a
// string, or to a caller's XofSink.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "engine/XofSink.h"

namespace xof {

class ReplacingFile;

class OutputBuffer {
public:
    explicit OutputBuffer(ReplacingFile& file) : file_(&file), buffer_(1u << 20) {}
    explicit OutputBuffer(std::string& text) : text_(&text), buffer_(1u << 16) {}
    explicit OutputBuffer(XofSink& sink) : sink_(&sink), buffer_(1u << 20) {}

    // Room for n bytes at the returned pointer; Commit(k) keeps k of them.
    char* Reserve(std::size_t n) {
        if (used_ + n > buffer_.size()) {
            Flush();
            if (n > buffer_.size()) buffer_.resize(n);
        }
        return buffer_.data() + used_;
    }
    void Commit(std::size_t n) { used_ += n; }
    void Put(const char* s, std::size_t n) {
        std::memcpy(Reserve(n), s, n);
        used_ += n;
    }
    void Put(const std::string& s) { Put(s.data(), s.size()); }
    void Put(const char* s) { Put(s, std::strlen(s)); }
    // Hands the buffered bytes on (raises XofFailure when the file or the
    // sink does not take them).
    void Flush();

private:
    ReplacingFile* file_ = nullptr;
    std::string* text_ = nullptr;
    XofSink* sink_ = nullptr;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

}  // namespace xof
