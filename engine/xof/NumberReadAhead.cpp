#include "engine/xof/NumberReadAhead.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

#include "engine/xof/Tokenizer.h"

namespace xof {
namespace {

// What the text tokenizer's fast path takes beyond plain decimals
// (exponents, long mantissas, a leading '+'): a finite number not followed
// by '#'. A number cannot run up to `to`, which follows a line break.
bool ReadOtherFloat(const char*& p, const char* to, float& out) {
    const char* q = p + (*p == '+');
    float v;
    const auto r = std::from_chars(q, to, v);
    if (r.ec != std::errc() || r.ptr == to || *r.ptr == '#' || !std::isfinite(v)) return false;
    out = v;
    p = r.ptr;
    return true;
}

}  // namespace

void NumberReadAhead::ReadStretch(const char* from, const char* to, NumberKind kind, Values& out) {
    out.count = 0;
    out.toEnd = false;
    // Values that follow each other take two bytes each but for one: a
    // one-byte value must be followed by filler or by a value of two bytes.
    const std::size_t most = static_cast<std::size_t>(to - from) / 2 + 1;
    if (out.capacity < most) {
        out.bits.reset();
        out.ends.reset();
        out.capacity = 0;
        out.bits.reset(new std::uint32_t[most]);
        out.ends.reset(new std::uint32_t[most]);
        out.capacity = most;
    }
    std::uint32_t* const bitsOut = out.bits.get();
    std::uint32_t* const endsOut = out.ends.get();
    std::size_t n = 0;
    // Line breaks up to the end of the last value (only filler holds them).
    std::uint64_t breaks = 0, fillerBreaks = 0;
    const char* p = from;
    const char* lastEnd = from;
    while (n < most) {
        fillerBreaks = 0;
        for (; p != to && detail::kTextClass[static_cast<unsigned char>(*p)] == 1; ++p) fillerBreaks += *p == '\n';
        if (p == to) {
            out.toEnd = true;
            break;
        }
        std::uint32_t bits;
        if (kind == NumberKind::UInt) {
            if (!detail::ReadPlainUInt(p, bits)) break;
        } else {
            float f;
            if (!detail::ReadPlainDecimal(p, f) && !ReadOtherFloat(p, to, f)) break;
            std::memcpy(&bits, &f, 4);
        }
        bitsOut[n] = bits;
        endsOut[n] = static_cast<std::uint32_t>(p - from);
        ++n;
        breaks += fillerBreaks;
        lastEnd = p;
    }
    out.count = n;
    out.scanned = static_cast<std::size_t>(lastEnd - from);
    out.lineBreaks = breaks;
}

NumberReadAhead::~NumberReadAhead() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

bool NumberReadAhead::Start(const char* from, const char* to, NumberKind kind) {
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            return false;  // no thread: the caller reads alone
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        from_ = from;
        to_ = to;
        kind_ = kind;
        done_.store(false, std::memory_order_relaxed);
        pending_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
    busy_ = true;
    return true;
}

const NumberReadAhead::Values& NumberReadAhead::Wait() {
    SpinFor(done_);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return done_.load(std::memory_order_acquire); });
    busy_ = false;
    return values_;
}

void NumberReadAhead::Work() {
    for (;;) {
        SpinFor(pending_);
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return pending_.load(std::memory_order_acquire) || quit_; });
        if (quit_) return;
        pending_.store(false, std::memory_order_relaxed);
        const char* from = from_;
        const char* to = to_;
        const NumberKind kind = kind_;
        lock.unlock();
        try {
            ReadStretch(from, to, kind, values_);
        } catch (const std::bad_alloc&) {
            // Nothing read ahead: the caller reads it all.
            values_.count = 0;
            values_.toEnd = false;
            values_.scanned = 0;
            values_.lineBreaks = 0;
        }
        lock.lock();
        done_.store(true, std::memory_order_release);
        lock.unlock();
        changed_.notify_all();
    }
}

// The two threads hand stretches back and forth about every millisecond
// while a list is read. Waking a thread that slept takes a tenth of a
// millisecond or more (on a virtual machine the idle core must first be
// given back), and both threads would pay it at every hand-over; so each
// waits a little while awake first. A hand-over that does not come within
// that time (the list ended, or the other thread lost its core) is waited
// for asleep.
void NumberReadAhead::SpinFor(const std::atomic<bool>& flag) {
    constexpr auto kSpin = std::chrono::microseconds(300);
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (flag.load(std::memory_order_acquire)) return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= until) return;
    }
}

}  // namespace xof
