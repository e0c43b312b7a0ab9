#pragma once
// MSZIP, the compression of "tzip" and "bzip" X files. After the 16-byte
// header comes a 32-bit little-endian size of the whole inflated file
// (header included), then blocks: a 16-bit inflated size (at most 32 KB), a
// 16-bit compressed size that counts the "CK" signature, "CK", and raw
// deflate data. Each block is inflated with the previous 32 KB of output as
// its dictionary.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/xof/Source.h"

typedef struct z_stream_s z_stream;

namespace xof {

// The inflated stream of the blocks that follow the size field in `raw`.
class MszipSource : public Source {
public:
    // rawSize: the bytes of the compressed file from the first block on;
    // declaredBody: the declared inflated size minus the 16-byte header. A
    // declared size over the caps is refused here.
    MszipSource(Cursor& raw, std::uint64_t declaredBody, std::uint64_t rawSize);
    ~MszipSource() override;
    MszipSource(const MszipSource&) = delete;
    MszipSource& operator=(const MszipSource&) = delete;

    std::size_t Read(char* dst, std::size_t n) override;
    std::uint64_t Size() const override { return declared_; }
    // Inflated ahead, the stream is handed out a chunk at a time in place:
    // the room a chunk keeps for the history it was inflated against takes
    // the caller's unread bytes (up to 32 KB).
    bool Borrow(const char* keep, std::size_t keepLen, const char*& begin, const char*& end) override;

private:
    // Inflated bytes handed from the inflating thread to the reader: `bytes`
    // starts with room for the history the first block is inflated against;
    // the data lies in [begin, end).
    struct Chunk {
        std::vector<unsigned char> bytes;
        std::size_t begin = 0, end = 0;
    };
    void InflateBlock();
    // Inflates the next block to `out` against the `historyLen` bytes just
    // before it as the dictionary; returns its length.
    std::size_t InflateBlockTo(unsigned char* out, std::size_t historyLen);
    std::size_t ReadInline(char* dst, std::size_t n);
    // Large streams are inflated ahead on a thread of their own, in chunks
    // handed over through a short queue, while the caller parses what came
    // before; a failure reaches the caller when it reads up to it.
    void InflateAhead();
    bool NextChunk();

    Cursor& raw_;
    std::uint64_t declared_;
    std::uint64_t produced_ = 0;
    z_stream* z_ = nullptr;
    // The last 32 KB of output followed by the block being handed out.
    std::vector<unsigned char> window_;
    std::size_t historyLen_ = 0;
    std::size_t blockLen_ = 0;
    std::size_t blockPos_ = 0;
    int blockIndex_ = 0;

    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> ready_;
    std::vector<Chunk> spare_;
    bool workerDone_ = false;
    bool stop_ = false;
    std::exception_ptr workerFailure_;
    Chunk current_;
};

// Compresses `body` (the file after its 16-byte header) into the MSZIP
// layout: the size field and the blocks. Used by tests, fuzz seeds and the
// benchmark; the engine's writer does not produce compressed files.
std::string MszipCompress(const std::string& header16, const std::string& body);

}  // namespace xof
