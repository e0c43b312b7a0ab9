/*
 * Inflates the MSZIP body of a compressed X file and also writes that layout. Reading works in one
 * of two ways. Small streams are inflated on demand into a sliding window through ReadInline and
 * InflateBlock. Streams of 8 MB or more are inflated ahead by a worker thread, which fills chunks,
 * queues them in ready_, and gets used chunks back through spare_ as Read and Borrow consume them.
 * Both ways decode every block through InflateBlockTo, which checks the block header, tries
 * FastInflate and falls back to zlib. A worker failure is stored and rethrown by NextChunk only
 * after the chunks inflated before it have been read.
 */
#include "engine/xof/Mszip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "engine/xof/FastInflate.h"
#include "engine/xof/XofCommon.h"

namespace xof {
namespace {

// A deflate back-reference can reach this far, so this much earlier output must lie right before
// each block as it is inflated.
constexpr std::size_t kHistory = 32768;
// Streams from this size on are inflated ahead on a second thread.
constexpr std::uint64_t kInflateAheadFrom = 8u << 20;
// Room for inflated data in one chunk, after its kHistory bytes of history room.
constexpr std::size_t kChunk = 1u << 20;
// Room to run ahead while the reader stalls: first writes to a mesh's large
// arrays make the kernel clear tens of megabytes at once, and an inflater
// held up meanwhile would not make that time up later.
constexpr int kChunksInFlight = 16;

// Each byte is cast to unsigned char first, so a byte of 0x80 or more is not sign-extended before
// the shift.
std::uint32_t Le16(const char* p) {
    return static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8);
}

}  // namespace

// window_ holds up to kHistory bytes of history followed by one block of at most kMszipBlockMax
// bytes.
MszipSource::MszipSource(Cursor& raw, std::uint64_t declaredBody, std::uint64_t rawSize)
    : raw_(raw), declared_(declaredBody), window_(kHistory + kMszipBlockMax) {
    if (declaredBody > kMaxInflatedTotal)
        Fail(D3DRMERR_BADFILE, "offset 16: compressed file declares " + std::to_string(declaredBody) +
                                   " bytes, more than the limit of " +
                                   std::to_string(kMaxInflatedTotal));
    // Each compressed byte can inflate to at most kMaxDeflateRatio bytes, plus one block of slack:
    // with 1000 compressed bytes, a body over 1000 × kMaxDeflateRatio + kMszipBlockMax is refused.
    if (declaredBody > rawSize * kMaxDeflateRatio + kMszipBlockMax)
        Fail(D3DRMERR_BADFILE, "offset 16: compressed file declares " + std::to_string(declaredBody) +
                                   " bytes, more than its " + std::to_string(rawSize) +
                                   " compressed bytes can hold");
    z_ = new z_stream{};
    // The negative window bits select raw deflate with no zlib header, which is what follows each
    // block's "CK". z_ is cleared on failure so the destructor never calls inflateEnd on a stream
    // that was never set up.
    if (inflateInit2(z_, -MAX_WBITS) != Z_OK) {
        delete z_;
        z_ = nullptr;
        Fail(E_OUTOFMEMORY, "cannot start the inflater");
    }
    // The spare chunks start empty and get their bytes in the worker. If the thread cannot be
    // made, worker_ stays unjoinable and Read falls back to ReadInline.
    if (declared_ >= kInflateAheadFrom) {
        try {
            spare_.resize(kChunksInFlight);
            worker_ = std::thread([this] { InflateAhead(); });
        } catch (const std::exception&) {
            spare_.clear();  // no thread: inflate on demand instead
        }
    }
}

MszipSource::~MszipSource() {
    // stop_ is set under the lock so that the worker's wait wakes. The worker only checks it
    // between chunks, so join waits for the chunk being inflated at most.
    if (worker_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    if (z_) {
        inflateEnd(z_);
        delete z_;
    }
}

// Returns fewer than n bytes only at the end of the stream; a worker failure is rethrown from
// NextChunk.
std::size_t MszipSource::Read(char* dst, std::size_t n) {
    if (!worker_.joinable()) return ReadInline(dst, n);
    std::size_t done = 0;
    while (done < n) {
        if (current_.begin == current_.end && !NextChunk()) break;
        const std::size_t take = std::min(n - done, current_.end - current_.begin);
        std::memcpy(dst + done, current_.bytes.data() + current_.begin, take);
        current_.begin += take;
        done += take;
    }
    return done;
}

// Example: with keepLen 100 and a fresh chunk whose data starts at 32768, the kept bytes go to
// [32668, 32768) and begin points at 32668.
bool MszipSource::Borrow(const char* keep, std::size_t keepLen, const char*& begin, const char*& end) {
    if (!worker_.joinable() || keepLen > kHistory) return false;
    if (current_.begin == current_.end) {
        Chunk next;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !ready_.empty() || workerDone_; });
            // At the end or after a failure, Read tells which.
            if (ready_.empty()) return false;
            next = std::move(ready_.front());
            ready_.pop_front();
        }
        // The unread bytes may lie in the chunk handed out last: copied
        // before it goes back to the inflating thread.
        std::memcpy(next.bytes.data() + next.begin - keepLen, keep, keepLen);
        // Only after the copy does the previous chunk go back to the worker, which may overwrite
        // it; pointers from the previous Borrow are no longer valid. Its bytes are empty only when
        // no chunk has been taken yet.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!current_.bytes.empty()) {
            spare_.push_back(std::move(current_));
            changed_.notify_all();
        }
        current_ = std::move(next);
    } else {
        // A chunk partly read through Read: what was read makes the room.
        if (keepLen > current_.begin) return false;
        std::memmove(current_.bytes.data() + current_.begin - keepLen, keep, keepLen);
    }
    begin = reinterpret_cast<const char*>(current_.bytes.data() + current_.begin - keepLen);
    end = reinterpret_cast<const char*>(current_.bytes.data() + current_.end);
    // Marks the whole chunk as handed out, so the next Read or Borrow fetches a new one.
    current_.begin = current_.end;
    return true;
}

// Hands the used chunk back, waking the worker, and waits for a ready chunk. With the queue empty
// and the worker done, it returns false at a clean end or rethrows the stored failure.
bool MszipSource::NextChunk() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!current_.bytes.empty()) {
        spare_.push_back(std::move(current_));
        current_ = Chunk();
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !ready_.empty() || workerDone_; });
    if (!ready_.empty()) {
        current_ = std::move(ready_.front());
        ready_.pop_front();
        return true;
    }
    if (workerFailure_) std::rethrow_exception(workerFailure_);
    return false;
}

void MszipSource::InflateAhead() {
    // Each chunk starts with a copy of the last 32 KB inflated before it, so
    // every block is inflated in place against the bytes just before it.
    std::size_t historyLen = 0;
    try {
        while (produced_ < declared_) {
            Chunk chunk;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return !spare_.empty() || stop_; });
                if (stop_) return;
                chunk = std::move(spare_.back());
                spare_.pop_back();
            }
            // Bytes are allocated the first time a spare chunk is used and reused after that.
            if (chunk.bytes.empty()) chunk.bytes.resize(kHistory + kChunk);
            unsigned char* bytes = chunk.bytes.data();
            // The history is placed so that it ends at kHistory, right where the first block is
            // inflated.
            std::memcpy(bytes + kHistory - historyLen, window_.data(), historyLen);
            chunk.begin = chunk.end = kHistory;
            try {
                // Stops before a full-size block could overrun the buffer.
                while (produced_ < declared_ && chunk.end + kMszipBlockMax <= chunk.bytes.size()) {
                    // Example: at the stream's start historyLen is 0, so the first block gets no
                    // dictionary and the second gets the first block's length. Later chunks give
                    // every block the full 32768 bytes.
                    const std::size_t history = std::min(chunk.end - kHistory + historyLen, kHistory);
                    chunk.end += InflateBlockTo(bytes + chunk.end, history);
                }
            } catch (...) {
                // Hand over what was inflated before the failure first.
                std::lock_guard<std::mutex> lock(mutex_);
                if (chunk.end > chunk.begin) ready_.push_back(std::move(chunk));
                throw;
            }
            // window_ is free as scratch here because ReadInline is not used in this mode; it
            // carries the last 32 KB into the next chunk.
            historyLen = std::min(chunk.end - kHistory + historyLen, kHistory);
            std::memcpy(window_.data(), bytes + chunk.end - historyLen, historyLen);
            std::lock_guard<std::mutex> lock(mutex_);
            ready_.push_back(std::move(chunk));
            changed_.notify_all();
        }
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        workerFailure_ = std::current_exception();
    }
    // Reached on completion and on failure, but not on a stop. The notify wakes a reader waiting
    // in NextChunk or Borrow.
    std::lock_guard<std::mutex> lock(mutex_);
    workerDone_ = true;
    changed_.notify_all();
}

std::size_t MszipSource::ReadInline(char* dst, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        if (blockPos_ == blockLen_) {
            // The declared size is reached, so no further block is read.
            if (produced_ == declared_) break;
            InflateBlock();
        }
        std::size_t take = std::min(n - done, blockLen_ - blockPos_);
        std::memcpy(dst + done, window_.data() + historyLen_ + blockPos_, take);
        blockPos_ += take;
        done += take;
    }
    return done;
}

void MszipSource::InflateBlock() {
    // Slide the finished block into the history.
    std::size_t total = historyLen_ + blockLen_;
    // Example: 32768 bytes of history plus a 20000-byte block make 52768, so the last 32768 bytes
    // slide to the front. memmove is needed because the ranges overlap.
    if (total > kHistory) {
        std::memmove(window_.data(), window_.data() + total - kHistory, kHistory);
        historyLen_ = kHistory;
    } else {
        historyLen_ = total;
    }
    // Cleared before inflating, so if InflateBlockTo throws, a later call does not slide the same
    // block into the history a second time.
    blockLen_ = blockPos_ = 0;
    blockLen_ = InflateBlockTo(window_.data() + historyLen_, historyLen_);
}

std::size_t MszipSource::InflateBlockTo(unsigned char* out, std::size_t historyLen) {
    // The offset of the block header, kept for error messages before raw_.p moves.
    const std::uint64_t at = raw_.Offset();
    auto fail = [&](const std::string& what) {
        Fail(D3DRMERR_BADFILE, "offset " + std::to_string(at) + ": compressed block " +
                                   std::to_string(blockIndex_) + ": " + what);
    };
    if (!raw_.Ensure(4)) fail("missing (the file ends before its declared size)");
    const std::uint32_t inflated = Le16(raw_.p);
    const std::uint32_t compressed = Le16(raw_.p + 2);
    if (inflated == 0 || inflated > kMszipBlockMax)
        fail("declares " + std::to_string(inflated) + " inflated bytes (allowed: 1 to 32768)");
    // The size counts "CK", so 2 or less would leave no deflate data.
    if (compressed < 3) fail("is too short");
    if (produced_ + inflated > declared_) fail("inflates past the file's declared size");
    raw_.p += 4;
    if (!raw_.Ensure(compressed)) fail("is cut off");
    if (raw_.p[0] != 'C' || raw_.p[1] != 'K') fail("has no CK signature");

    // zlib takes the dictionary from the historyLen bytes directly before out, the same bytes
    // FastInflate reads.
    if (!FastInflate(reinterpret_cast<const unsigned char*>(raw_.p + 2), compressed - 2, out, inflated, historyLen)) {
        // zlib decides what the fast path refused, and names the fault.
        inflateReset(z_);
        if (historyLen > 0 && inflateSetDictionary(z_, out - historyLen, static_cast<uInt>(historyLen)) != Z_OK)
            fail("cannot take its dictionary");
        z_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw_.p + 2));
        z_->avail_in = compressed - 2;
        z_->next_out = out;
        z_->avail_out = inflated;
        int rc = inflate(z_, Z_FINISH);
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) fail("holds corrupt deflate data");
        // No output room left while zlib still wants more means the data inflates past its
        // declared size.
        if (rc == Z_BUF_ERROR && z_->avail_out == 0) fail("inflates past its declared size");
        if (rc != Z_STREAM_END || z_->avail_out != 0)
            fail("inflates to " + std::to_string(inflated - z_->avail_out) + " bytes, not " +
                 std::to_string(inflated));
    }
    // The cursor passes the block only once it has inflated fully.
    raw_.p += compressed;
    produced_ += inflated;
    ++blockIndex_;
    return inflated;
}

std::string MszipCompress(const std::string& header16, const std::string& body) {
    std::string out = header16;
    // The size field counts the 16-byte header as well as the body, as the reader expects.
    const std::uint64_t total = header16.size() + body.size();
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((total >> (8 * i)) & 0xFF));
    z_stream z{};
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Twice a block plus slack, so Z_FINISH completes each block in one deflate call.
    std::vector<unsigned char> buf(kMszipBlockMax * 2 + 64);
    for (std::size_t pos = 0; pos < body.size(); pos += kMszipBlockMax) {
        const std::size_t len = std::min<std::size_t>(kMszipBlockMax, body.size() - pos);
        deflateReset(&z);
        // Up to 32 KB of the preceding body serves as dictionary, matching what the reader
        // supplies.
        const std::size_t hist = std::min(pos, kHistory);
        if (hist > 0)
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(body.data() + pos - hist),
                                 static_cast<uInt>(hist));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + pos));
        z.avail_in = static_cast<uInt>(len);
        z.next_out = buf.data();
        z.avail_out = static_cast<uInt>(buf.size());
        deflate(&z, Z_FINISH);
        // Counts the two bytes of "CK", as the block format requires.
        const std::size_t clen = buf.size() - z.avail_out + 2;
        out.push_back(static_cast<char>(len & 0xFF));
        out.push_back(static_cast<char>(len >> 8));
        out.push_back(static_cast<char>(clen & 0xFF));
        out.push_back(static_cast<char>(clen >> 8));
        out += "CK";
        out.append(reinterpret_cast<const char*>(buf.data()), clen - 2);
    }
    deflateEnd(&z);
    return out;
}

}  // namespace xof
