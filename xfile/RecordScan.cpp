#include "xfile/RecordScan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

#include "engine/RegularFile.h"

namespace {

constexpr std::string_view kKeywords[] = {"QR_Light", "QR_Wrap"};
constexpr std::size_t kLongestKeyword = 8;
constexpr std::size_t kPiece = 1u << 20;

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

bool StartsToken(char before) { return IsSpace(before) || before == '}'; }

// Looks at every 'Q' in [first, stop) that can begin a keyword token: the
// passes start one after whitespace, after the '}' that ends a record or a
// template, or at the start of the file; firstStarts tells whether a token
// can start at `first` (what lies before it is not at hand). The bytes at
// hand end at last; atEnd tells whether that is the end of the file. Returns
// the first token start whose token runs past last (null when none), and
// sets *found when a token reads a keyword.
const char* LookForKeywords(const char* first, const char* stop, const char* last, bool firstStarts, bool atEnd,
                            bool* found) {
    for (const char* p = first; p < stop; ++p) {
        p = static_cast<const char*>(std::memchr(p, 'Q', static_cast<std::size_t>(stop - p)));
        if (!p) return nullptr;
        if (!(p == first ? firstStarts : StartsToken(p[-1]))) continue;
        const Match m = KeywordTokenAt(p, last, atEnd);
        if (m == Match::Yes) {
            *found = true;
            return nullptr;
        }
        if (m == Match::NeedMore) return p;
    }
    return nullptr;
}

}  // namespace

bool MayHoldRecords(std::string_view bytes) {
    bool found = false;
    LookForKeywords(bytes.data(), bytes.data() + bytes.size(), bytes.data() + bytes.size(), true, true, &found);
    return found;
}

void RecordScanner::Feed(const char* bytes, std::size_t size) {
    const bool fileStart = fed_ == 0;
    fed_ += size;
    if (found_ || size == 0) return;
    bool firstStarts = fileStart || StartsToken(last_);
    last_ = bytes[size - 1];
    if (!carry_.empty()) {
        // The token starts left undecided by the bytes before, with as much
        // of these after them as a token may need.
        const std::size_t head = std::min(size, carry_.size() < kOverlap ? kOverlap - carry_.size() : 0);
        const std::size_t carried = carry_.size();
        carry_.append(bytes, head);
        const char* joint = carry_.data();
        const char* undecided =
            LookForKeywords(joint, joint + carried, joint + carry_.size(), carryStarts_, false, &found_);
        if (found_) return;
        if (undecided && head == size && carry_.size() < kOverlap) {
            // These bytes are too few to decide: keep all of them for the next.
            carryStarts_ = undecided == joint ? carryStarts_ : StartsToken(undecided[-1]);
            carry_.erase(0, static_cast<std::size_t>(undecided - joint));
            return;
        }
        carry_.clear();
        // A token running on over tens of kilobytes of comments counts as
        // found, as no record pass reads that far for one.
        if (undecided) {
            found_ = true;
            return;
        }
    }
    const char* end = bytes + size;
    const char* undecided = LookForKeywords(bytes, end, end, firstStarts, false, &found_);
    if (found_ || !undecided) return;
    carryStarts_ = undecided == bytes ? firstStarts : StartsToken(undecided[-1]);
    carry_.assign(undecided, end);
}

bool RecordScanner::Finish() {
    if (!found_ && !carry_.empty()) {
        const char* joint = carry_.data();
        const char* end = joint + carry_.size();
        LookForKeywords(joint, end, end, carryStarts_, true, &found_);
    }
    carry_.clear();
    return found_;
}

HRESULT ScanRestOfFile(const char* path, RecordScanner& scanner) {
    RegularFile file(path);
    if (!file.IsOpen()) return D3DRMERR_FILENOTFOUND;
    ::posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
    if (scanner.Fed() > 0 && ::lseek(file.Fd(), static_cast<off_t>(scanner.Fed()), SEEK_SET) < 0)
        return D3DRMERR_BADFILE;
    std::vector<char> piece(kPiece);
    for (;;) {
        const long long got = file.ReadFull(piece.data(), piece.size());
        if (got < 0) return D3DRMERR_BADFILE;
        if (got == 0 || scanner.Found()) break;
        scanner.Feed(piece.data(), static_cast<std::size_t>(got));
    }
    scanner.Finish();
    return D3DRM_OK;
}

namespace {

// The rest of the file through scanner, and the answer.
HRESULT AnswerAfterRest(const char* path, RecordScanner& scanner, bool* mayHold) {
    const HRESULT hr = ScanRestOfFile(path, scanner);
    *mayHold = SUCCEEDED(hr) && scanner.Found();
    return hr;
}

}  // namespace

HRESULT ScanForRecords(const char* path, bool* mayHold) {
    RecordScanner scanner;
    return AnswerAfterRest(path, scanner, mayHold);
}

HRESULT ReadFileText(const char* path, std::string& text) {
    RegularFile file(path);
    if (!file.IsOpen()) return D3DRMERR_FILENOTFOUND;
    try {
        text.resize(static_cast<std::size_t>(file.Size()));
        const long long got = file.ReadFull(text.data(), text.size());
        if (got < 0) return D3DRMERR_BADFILE;
        text.resize(static_cast<std::size_t>(got));
        // A file that grew since it was opened: take the rest as well.
        char piece[1 << 16];
        for (long long more; (more = file.ReadFull(piece, sizeof piece)) > 0;)
            text.append(piece, static_cast<std::size_t>(more));
    } catch (const std::bad_alloc&) {
        return D3DRMERR_BADFILE;
    }
    return D3DRM_OK;
}

namespace {

// Whether the file's header names the text encoding; anything else that
// opens (binary, compressed, not an X file at all) is scanned beside.
bool IsPlainTextXFile(const char* path) {
    RegularFile file(path);
    char header[16];
    if (!file.IsOpen()) return true;  // the load fails and tells why; no thread for that
    if (file.ReadFull(header, sizeof header) != static_cast<long long>(sizeof header)) return false;
    return std::string_view(header + 8, 4) == "txt ";
}

}  // namespace

RecordScanDuringLoad::RecordScanDuringLoad(const char* path) : path_(path), beside_(!IsPlainTextXFile(path)) {
    if (!beside_) return;
    auto scan = [this] { return ScanForRecords(path_.c_str(), &besideHolds_); };
    try {
        besideScan_ = std::async(std::launch::async, scan);
    } catch (const std::system_error&) {
        besideScan_ = std::async(std::launch::deferred, scan);
    }
}

RecordScanDuringLoad::~RecordScanDuringLoad() {
    if (besideScan_.valid()) besideScan_.wait();
}

ScopedFileObserver RecordScanDuringLoad::Observer() {
    if (beside_) return ScopedFileObserver(nullptr, nullptr);
    return ScopedFileObserver(
        [](void* scanner, const char* bytes, std::size_t size) { static_cast<RecordScanner*>(scanner)->Feed(bytes, size); },
        &scanner_);
}

HRESULT RecordScanDuringLoad::Finish(bool* mayHold) {
    *mayHold = false;
    if (beside_) {
        const HRESULT hr = besideScan_.get();
        *mayHold = SUCCEEDED(hr) && besideHolds_;
        return hr;
    }
    return AnswerAfterRest(path_.c_str(), scanner_, mayHold);
}
