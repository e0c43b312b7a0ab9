#include "xfile/RecordScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

namespace {

constexpr std::string_view kKeywords[] = {"QR_Light", "QR_Wrap"};
constexpr std::size_t kLongestKeyword = 8;
constexpr std::size_t kPiece = 1u << 20;
// The end of each piece that is looked at again with the next one, so that a
// token near the end is seen whole (a token runs on over comments, and a
// comment over a line).
constexpr std::size_t kOverlap = 1u << 16;

bool IsComment(char c) { return c == '/' || c == '#'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsKeywordPrefix(std::string_view token) {
    for (std::string_view keyword : kKeywords)
        if (keyword.substr(0, token.size()) == token) return true;
    return false;
}

enum class Match { No, Yes, NeedMore };

// Collects the token that starts at p the way the record passes read a
// keyword: up to whitespace, going on after comments (and the whitespace
// that follows them). Stops as soon as the token can no longer be a
// keyword. last is the end of the bytes at hand; atEnd tells whether it is
// the end of the file too.
Match KeywordTokenAt(const char* p, const char* last, bool atEnd) {
    char token[kLongestKeyword];
    std::size_t n = 0;
    for (;;) {
        if (p == last) {
            if (!atEnd) return Match::NeedMore;
            break;
        }
        if (IsSpace(*p)) break;
        if (IsComment(*p)) {
            while (p < last && (IsComment(*p) || IsSpace(*p))) {
                if (IsComment(*p))
                    while (p < last && *p != '\n') ++p;
                else
                    ++p;
            }
            if (p == last) return atEnd ? Match::No : Match::NeedMore;  // no token at all
            continue;
        }
        if (n == kLongestKeyword) return Match::No;
        token[n++] = *p++;
        if (!IsKeywordPrefix(std::string_view(token, n))) return Match::No;
    }
    const std::string_view whole(token, n);
    return whole == kKeywords[0] || whole == kKeywords[1] ? Match::Yes : Match::No;
}

// Looks at every 'Q' in [from, stop) that can begin a keyword token: the
// passes start one after whitespace, after the '}' that ends a record or a
// template, or at the start of the file. first is where the bytes at hand
// begin; fileStart tells whether that is the start of the file. A token
// that runs past last (not the end of the file) counts as found.
bool FindKeywordToken(const char* first, const char* from, const char* stop, const char* last,
                      bool fileStart, bool atEnd) {
    for (const char* p = from; p < stop; ++p) {
        p = static_cast<const char*>(std::memchr(p, 'Q', static_cast<std::size_t>(stop - p)));
        if (!p) return false;
        const bool tokenStart = p == first ? fileStart : IsSpace(p[-1]) || p[-1] == '}';
        if (tokenStart && KeywordTokenAt(p, last, atEnd) != Match::No) return true;
    }
    return false;
}

class FileHandle {
public:
    explicit FileHandle(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // Fills up to n bytes; fewer only at the end of the file. -1 on error.
    long long Read(char* dst, std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(fd_, dst + got, n - got);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return -1;
            if (r == 0) break;
            got += static_cast<std::size_t>(r);
        }
        return static_cast<long long>(got);
    }

private:
    int fd_;
};

}  // namespace

bool MayHoldRecords(std::string_view bytes) {
    const char* first = bytes.data();
    const char* last = first + bytes.size();
    return FindKeywordToken(first, first, last, last, true, true);
}

// The buffer holds one byte of context (the byte before the first unread
// position, for telling a token's start), the overlap carried from the last
// piece, not yet looked at, then the new piece. Positions in the overlap are
// looked at with the next piece, when the bytes after them are at hand.
HRESULT ScanForRecords(const char* path, bool* mayHold) {
    *mayHold = false;
    FileHandle file(path);
    if (!file.IsOpen()) return D3DRMERR_FILENOTFOUND;
    ::posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<char> buffer(1 + kOverlap + kPiece);
    char* const first = buffer.data();
    std::size_t filled = 0;  // bytes in the buffer, context included
    std::size_t from = 0;    // first position not looked at yet
    bool fileStart = true;
    for (;;) {
        const long long got = file.Read(first + filled, kPiece);
        if (got < 0) return D3DRMERR_BADFILE;
        filled += static_cast<std::size_t>(got);
        const char* last = first + filled;
        const bool atEnd = got == 0;
        const char* stop = atEnd ? last : last - std::min(filled - from, kOverlap);
        if (FindKeywordToken(first, first + from, stop, last, fileStart, atEnd)) {
            *mayHold = true;
            return D3DRM_OK;
        }
        if (atEnd) return D3DRM_OK;
        // Keep the byte before stop as context, then the positions from stop.
        const char* keep = stop > first ? stop - 1 : first;
        fileStart = fileStart && keep == first && stop == first;
        from = static_cast<std::size_t>(stop - keep);
        filled = static_cast<std::size_t>(last - keep);
        std::memmove(first, keep, filled);
    }
}

HRESULT ReadFileText(const char* path, std::string& text) {
    FileHandle file(path);
    if (!file.IsOpen()) return D3DRMERR_FILENOTFOUND;
    struct stat info {};
    if (::fstat(file.Fd(), &info) != 0) return D3DRMERR_BADFILE;
    try {
        text.resize(static_cast<std::size_t>(info.st_size));
        const long long got = file.Read(text.data(), text.size());
        if (got < 0) return D3DRMERR_BADFILE;
        text.resize(static_cast<std::size_t>(got));
        // A file that grew since fstat: take the rest as well.
        char piece[1 << 16];
        for (long long more; (more = file.Read(piece, sizeof piece)) > 0;)
            text.append(piece, static_cast<std::size_t>(more));
    } catch (const std::bad_alloc&) {
        return D3DRMERR_BADFILE;
    }
    return D3DRM_OK;
}

std::future<HRESULT> StartRecordScan(const char* path, bool* mayHold) {
    auto scan = [file = std::string(path), mayHold] { return ScanForRecords(file.c_str(), mayHold); };
    try {
        return std::async(std::launch::async, scan);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, scan);
    }
}
