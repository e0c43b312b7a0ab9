#pragma once
// Reads the numbers of a stretch of text on a second thread while the
// caller reads the stretch before it, so that a large number list is read
// on two cores. The thread reads only the plain forms the text tokenizer's
// fast paths read (unsigned integers of up to 9 digits, or plain decimals)
// separated only by white space, commas and semicolons, and stops at the
// first thing it does not read that way; the caller reads from there on as
// usual. Each value is kept with where it ends, so the caller takes them
// exactly as if it had read them itself.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace xof {

enum class NumberKind { UInt, Float };

class NumberReadAhead {
public:
    // The values read from a stretch: each integer or float's bits, and the
    // offset from the stretch's first byte to where the value ends.
    struct Values {
        std::unique_ptr<std::uint32_t[]> bits;
        std::unique_ptr<std::uint32_t[]> ends;
        std::size_t count = 0;
        std::size_t capacity = 0;
        // True when nothing but filler follows the last value in the stretch.
        bool toEnd = false;
        // The bytes from the stretch's start to the end of its last value,
        // and the line breaks among them.
        std::size_t scanned = 0;
        std::uint64_t lineBreaks = 0;
    };

    NumberReadAhead() = default;
    // Waits for a stretch being read.
    ~NumberReadAhead();
    NumberReadAhead(const NumberReadAhead&) = delete;
    NumberReadAhead& operator=(const NumberReadAhead&) = delete;

    // Starts reading [from, to) as numbers of `kind` (the thread is made on
    // first use). `to` must follow a line break, so that no number runs
    // past it; the bytes must stay put until Wait returns. False when no
    // thread can be made.
    bool Start(const char* from, const char* to, NumberKind kind);
    // Waits for the stretch started last and returns what was read.
    const Values& Wait();
    bool Busy() const { return busy_; }

    // Reads [from, to) on the calling thread the way the thread does.
    static void ReadStretch(const char* from, const char* to, NumberKind kind, Values& out);

private:
    void Work();
    // Returns when `flag` is set, or after a short while awake.
    static void SpinFor(const std::atomic<bool>& flag);

    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const char* from_ = nullptr;
    const char* to_ = nullptr;
    NumberKind kind_ = NumberKind::UInt;
    std::atomic<bool> pending_{false};  // a stretch waits for the thread
    std::atomic<bool> done_{false};     // the thread has read it
    bool quit_ = false;
    bool busy_ = false;     // started and not yet waited for (caller's side)
    Values values_;
};

}  // namespace xof
