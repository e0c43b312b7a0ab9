#include "xfile/RecordScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr std::string_view kKeywords[] = {"QR_Light", "QR_Wrap"};
constexpr std::size_t kLookahead = 8;  // the longest keyword
constexpr std::size_t kPiece = 1u << 20;

bool IsComment(char c) { return c == '/' || c == '#'; }

// p points at a 'Q'. With fewer than kLookahead bytes before last, last is
// the end of the data.
bool StartsRecordToken(const char* p, const char* last) {
    for (std::string_view keyword : kKeywords) {
        std::size_t n = 0;
        while (n < keyword.size() && p + n < last && p[n] == keyword[n]) ++n;
        if (n == keyword.size()) return true;
        if (p + n < last && IsComment(p[n])) return true;  // n >= 1: p[0] is 'Q'
    }
    return false;
}

// Looks at every 'Q' that starts in [first, stop); bytes up to last may be
// read after it.
bool FindRecordToken(const char* first, const char* stop, const char* last) {
    for (const char* p = first; p < stop; ++p) {
        p = static_cast<const char*>(std::memchr(p, 'Q', static_cast<std::size_t>(stop - p)));
        if (!p) return false;
        if (StartsRecordToken(p, last)) return true;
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
    int Fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

bool MayHoldRecords(std::string_view bytes) {
    return FindRecordToken(bytes.data(), bytes.data() + bytes.size(), bytes.data() + bytes.size());
}

// Each piece is scanned up to kLookahead - 1 bytes before its end; those
// last bytes move to the front of the buffer and are scanned with the next
// piece, so a keyword split between two reads is still seen.
HRESULT ScanForRecords(const char* path, bool* mayHold) {
    *mayHold = false;
    FileHandle file(path);
    if (!file.IsOpen()) return D3DRMERR_FILENOTFOUND;
    ::posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<char> buffer(kPiece + kLookahead);
    std::size_t carried = 0;
    for (;;) {
        const long long got = file.Read(buffer.data() + carried, kPiece);
        if (got < 0) return D3DRMERR_BADFILE;
        const std::size_t filled = carried + static_cast<std::size_t>(got);
        const char* first = buffer.data();
        const char* last = first + filled;
        if (got == 0) {
            *mayHold = FindRecordToken(first, last, last);
            return D3DRM_OK;
        }
        const std::size_t keep = std::min(filled, kLookahead - 1);
        if (FindRecordToken(first, last - keep, last)) {
            *mayHold = true;
            return D3DRM_OK;
        }
        std::memmove(buffer.data(), last - keep, keep);
        carried = keep;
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
