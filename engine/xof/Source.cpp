/*
 * Supplies the reader's bytes. FileSource pulls a file through read() and hands each chunk to the
 * observer its opening thread had installed. Cursor keeps a window over any source, either
 * borrowing the source's bytes in place or compacting its unread bytes to the front of its own
 * buffer and reading more behind them. Bytes dropped from the front are folded into base_ (the
 * stream offset) and lineBase_ (the line count), so lines are counted only when the window moves
 * or Line() is asked.
 */
#include "engine/xof/Source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/FileObserver.h"
#include "engine/xof/XofCommon.h"

namespace xof {

namespace {

// Counts '\n' in [p, e). With SSE2, 16 bytes at a time: each byte lane
// counts its matches (a match compares as -1, so subtracting adds one) for
// up to 255 steps before the lanes are summed, so no step needs a mask or a
// bit count.
std::uint64_t CountLineBreaks(const char* p, const char* e) {
    std::uint64_t n = 0;
#ifdef __SSE2__
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (e - p >= 16) {
        const std::ptrdiff_t steps = std::min<std::ptrdiff_t>((e - p) / 16, 255);
        __m128i lanes = zero;
        for (std::ptrdiff_t i = 0; i < steps; ++i, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, nl));
        }
        // Summing absolute differences against zero adds the eight byte counts of each 64-bit
        // half; the two halves' sums are then added to n.
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        n += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    // The last 0 to 15 bytes, or every byte without SSE2.
    for (; p != e; ++p) n += *p == '\n';
    return n;
}

// The thread's innermost ScopedFileObserver. Each one keeps the observer it replaced in outer_,
// and its destructor puts that observer back, so scopes on one thread must end in reverse order.
thread_local ScopedFileObserver* tObserver = nullptr;

}  // namespace

struct FileObserverAccess {
    // The observer for a file being opened: the thread's, if no file has it yet.
    static void Take(ScopedFileObserver::Observe* observe, void** context) {
        *observe = nullptr;
        *context = nullptr;
        // Only the first file opened under a scope gets its observer; later files opened under the
        // same scope get none.
        if (!tObserver || tObserver->taken_) return;
        tObserver->taken_ = true;
        *observe = tObserver->observe_;
        *context = tObserver->context_;
    }
    static void Push(ScopedFileObserver* observer) { tObserver = observer; }
};

}  // namespace xof

ScopedFileObserver::ScopedFileObserver(Observe observe, void* context)
    : observe_(observe), context_(context), outer_(xof::tObserver) {
    xof::FileObserverAccess::Push(this);
}

ScopedFileObserver::~ScopedFileObserver() { xof::FileObserverAccess::Push(outer_); }

namespace xof {

void Fail(HRESULT result, std::string message) { throw XofFailure{result, std::move(message)}; }

void CheckEngineCall(HRESULT engineResult, HRESULT result, const char* message) {
    // Running out of memory surfaces as std::bad_alloc; any other failure becomes an XofFailure
    // with the caller's result and message, not the engine's code.
    if (engineResult == D3DRMERR_BADALLOC) throw std::bad_alloc();
    if (FAILED(engineResult)) Fail(result, message);
}

FileSource::FileSource(const std::string& path) : file_(path.c_str()) {
    // Checked before IsOpen, so a path naming something other than a regular file gets this
    // message and not the errno text.
    if (file_.NotRegular()) Fail(D3DRMERR_FILENOTFOUND, path + " is not a regular file");
    if (!file_.IsOpen()) Fail(D3DRMERR_FILENOTFOUND, "cannot open " + path + ": " + std::strerror(errno));
    // Only after both checks, so a failed open leaves the observer for a later file.
    FileObserverAccess::Take(&observe_, &observeContext_);
}

FileSource::~FileSource() = default;

std::size_t FileSource::Read(char* dst, std::size_t n) {
    for (;;) {
        // EINTR retries the read; 0 means end of file and is returned as is.
        ssize_t got = ::read(file_.Fd(), dst, n);
        if (got > 0 && observe_) observe_(observeContext_, dst, static_cast<std::size_t>(got));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) Fail(D3DRMERR_BADFILE, std::string("read error: ") + std::strerror(errno));
    }
}

Cursor::Cursor(Source& source, std::size_t bufferSize)
    : source_(&source), buffer_(bufferSize), total_(source.Size()) {
    start_ = p = end = buffer_.data();
}

Cursor::Cursor(const char* data, std::size_t size) : total_(size), sourceDone_(true) {
    start_ = p = data;
    end = data + size;
}

// A noted range lying wholly inside [start_, q) is not rescanned. For example, with noted breaks
// in [100, 5000) and q at 6000, bytes 0-100 and 5000-6000 are counted and noted_ is added.
std::uint64_t Cursor::BreaksBefore(const char* q) const {
    if (notedFrom_ && notedFrom_ >= start_ && notedTo_ <= q)
        return CountLineBreaks(start_, notedFrom_) + noted_ + CountLineBreaks(notedTo_, q);
    return CountLineBreaks(start_, q);
}

std::uint64_t Cursor::Line() const {
    return lineBase_ + BreaksBefore(p) + 1;
}

void Cursor::SetWindow(std::size_t bytes) {
    if (!source_ || sourceDone_) return;
    // Breaks up to p are folded in before start_ moves, since counting restarts from the new
    // start.
    if (countLines_) lineBase_ += BreaksBefore(p);
    // The noted range points at bytes about to move.
    notedFrom_ = notedTo_ = nullptr;
    base_ += static_cast<std::uint64_t>(p - start_);
    const std::size_t keep = static_cast<std::size_t>(end - p);
    std::memmove(buffer_.data(), p, keep);
    // Never smaller than the unread bytes; shrink_to_fit gives memory back when the window
    // shrinks.
    buffer_.resize(std::max(bytes, keep));
    buffer_.shrink_to_fit();
    start_ = p = buffer_.data();
    end = p + keep;
}

bool Cursor::Refill(std::size_t n) {
    if (sourceDone_ || !source_) return static_cast<std::size_t>(end - p) >= n;
    // A request larger than the buffer fails at once, without trying Borrow.
    if (n > buffer_.size()) return false;
    if (refillHook_) refillHook_(refillHookArg_);
    // Drop what has been read, keeping its line breaks and length counted.
    if (countLines_) lineBase_ += BreaksBefore(p);
    notedFrom_ = notedTo_ = nullptr;
    base_ += static_cast<std::uint64_t>(p - start_);
    std::size_t keep = static_cast<std::size_t>(end - p);
    const char* borrowed;
    const char* borrowedEnd;
    if (source_->Borrow(p, keep, borrowed, borrowedEnd)) {
        start_ = p = borrowed;
        end = borrowedEnd;
        // For example, with total_ 1000, base_ 900 and 200 bytes lent, end is cut to p + 100.
        if (base_ + static_cast<std::uint64_t>(end - p) > total_) end = p + (total_ - base_);
        if (static_cast<std::size_t>(end - p) >= n) return true;
        keep = static_cast<std::size_t>(end - p);  // too short: gathered below
    }
    char* buf = buffer_.data();
    // memmove, because the kept bytes may already lie in buffer_ and overlap the destination.
    std::memmove(buf, p, keep);
    start_ = p = buf;
    std::size_t filled = keep;
    while (filled < buffer_.size()) {
        std::size_t got = source_->Read(buf + filled, buffer_.size() - filled);
        if (got == 0) {
            // Once set, later refills only report what is left and never call Read again.
            sourceDone_ = true;
            break;
        }
        filled += got;
    }
    end = buf + filled;
    // A source that delivers more than it announced is cut off there.
    if (base_ + filled > total_) end = buf + (total_ - base_);
    return static_cast<std::size_t>(end - p) >= n;
}

}  // namespace xof
