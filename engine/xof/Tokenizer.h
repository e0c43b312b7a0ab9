#pragma once
// The text encoding of X files, read on demand: the parser says what it
// expects next (a name, a number, a string) and the tokenizer reads exactly
// that. Commas and semicolons separate values but carry no meaning the
// counts do not already give, so they are skipped like white space; that is
// how the dialects of real exporters (a "," where a ";" is due, missing or
// doubled separators) read the same as the standard form.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/Types.h"
#include "engine/xof/NumberReadAhead.h"
#include "engine/xof/Source.h"
#include "engine/xof/XofCommon.h"

namespace xof {

enum class Next { End, Open, Close, Guid, Name, Data };

class TextTokenizer {
public:
    // With `readAhead`, large number lists are read on two threads (see
    // ExpectNumbers).
    explicit TextTokenizer(Cursor& cursor, bool readAhead = false);
    ~TextTokenizer();
    TextTokenizer(const TextTokenizer&) = delete;
    TextTokenizer& operator=(const TextTokenizer&) = delete;

    // About `count` numbers of `kind` follow: when that is many, a second
    // thread reads the numbers of the later half of each window while the
    // caller reads the earlier half. What the reads return is the same
    // either way.
    void ExpectNumbers(NumberKind kind, std::uint64_t count);

    // Skips filler and tells what comes next.
    Next Peek();
    // The next name (identifier or object name).
    void ReadName(std::string& out);
    // '<' GUID '>' (or a bare GUID): skipped.
    void SkipGuid();
    void Expect(Next what, const char* context);
    inline std::uint32_t ReadUInt(const char* what);
    inline float ReadFloat();
    void ReadFloats(float* out, std::size_t n) {
        for (std::size_t i = 0; i < n;) {
            if (c_.p == aheadAt_ && n - i > 1) {
                if (const std::size_t got = TakeFloatsAhead(out + i, n - i)) {
                    i += got;
                    continue;
                }
            }
            out[i++] = ReadFloat();
        }
    }
    // Integers read ahead that come next, for bulk reading as the binary
    // tokenizer offers them: `count` 32-bit values (0 when none are at hand).
    const char* IntWindow(std::size_t& count) {
        count = 0;
        if (c_.p != aheadAt_ || !ReadyAhead(NumberKind::UInt)) return nullptr;
        // The last one is left for TakeAheadSlow, which goes on past it.
        count = aheadCount_ - aheadNext_ - 1;
        return reinterpret_cast<const char*>(aheadBits_ + aheadNext_);
    }
    void ConsumeInts(std::size_t n) {
        if (n == 0) return;
        aheadNext_ += n;
        c_.p = aheadAt_ = aheadBase_ + aheadEnds_[aheadNext_ - 1];
    }
    bool IntsAhead() const { return c_.p == aheadAt_; }
    void ReadString(std::string& out);
    // Skips to just after the '}' that closes a block whose '{' has been read.
    void SkipBlock();
    // Fewest bytes a value can take (for count checks).
    static constexpr std::uint64_t kMinValueBytes = 1;
    std::uint64_t Remaining() const { return c_.Remaining(); }
    std::string Where() const { return "line " + std::to_string(c_.Line()); }
    [[noreturn]] void Error(const std::string& what) const { Fail(D3DRMERR_BADFILE, Where() + ": " + what); }

private:
    inline void SkipFiller();
    void SkipComment();
    void SkipFillerSlow();
    float ReadFloatSlow();
    std::uint32_t ReadUIntSlow(const char* what);
    // The value read ahead at the read position, when it is of `kind`.
    bool TakeAhead(NumberKind kind, std::uint32_t& bits) {
        if (kind != aheadKind_ || aheadCount_ - aheadNext_ < 2) return TakeAheadSlow(kind, bits);
        bits = aheadBits_[aheadNext_];
        c_.p = aheadAt_ = aheadBase_ + aheadEnds_[aheadNext_];
        ++aheadNext_;
        return true;
    }
    // The first and the last value of a stretch, and values of another kind.
    bool TakeAheadSlow(NumberKind kind, std::uint32_t& bits);
    // Up to n floats read ahead (all but the stretch's last); 0 when none.
    std::size_t TakeFloatsAhead(float* out, std::size_t n);
    // Waits for the thread when needed; true when values of `kind` are at
    // hand (otherwise the read-ahead is dropped).
    bool ReadyAhead(NumberKind kind);
    void StartAhead(NumberKind kind);
    // Waits for the thread and forgets what it read.
    void SettleAhead();
    void DropAhead();
    static void SettleBeforeRefill(void* self) { static_cast<TextTokenizer*>(self)->SettleAhead(); }

    Cursor& c_;
    bool readAhead_ = false;
    std::unique_ptr<NumberReadAhead> ahead_;
    // The read position at which the values read ahead come next (null
    // when none): the end of the last value taken, or of the value before
    // the stretch. The values' bits and end offsets from aheadBase_; none
    // until the thread is waited for.
    const char* aheadAt_ = nullptr;
    const char* aheadBase_ = nullptr;
    const std::uint32_t* aheadBits_ = nullptr;
    const std::uint32_t* aheadEnds_ = nullptr;
    std::size_t aheadNext_ = 0, aheadCount_ = 0;
    bool aheadWaited_ = false;
    bool aheadToEnd_ = false;
    NumberKind aheadKind_ = NumberKind::UInt;
};

namespace detail {
// Bit 1: white space or separator; bit 2: may start a comment.
extern const unsigned char kTextClass[256];

// An unsigned integer of 1 to 9 digits at p (which has at least 16 readable
// bytes) not followed by a digit or '.'; false (p untouched) for anything
// else.
inline bool ReadPlainUInt(const char*& p, std::uint32_t& out) {
    const char* q = p;
    std::uint32_t v = 0;
    int digits = 0;
    for (unsigned d; digits < 9 && (d = static_cast<unsigned char>(*q) - '0') <= 9; ++q, ++digits) v = v * 10 + d;
    if (digits == 0 || static_cast<unsigned>(static_cast<unsigned char>(*q) - '0') <= 9 || *q == '.') return false;
    out = v;
    p = q;
    return true;
}
}  // namespace detail

inline void TextTokenizer::SkipFiller() {
    // Fast path: plain separators inside the window.
    while (c_.p != c_.end) {
        unsigned char k = detail::kTextClass[static_cast<unsigned char>(*c_.p)];
        if (k == 0) {
            if (c_.end - c_.p >= 64) return;
            break;
        }
        if (k & 2) break;
        ++c_.p;
    }
    SkipFillerSlow();
}

inline std::uint32_t TextTokenizer::ReadUInt(const char* what) {
    if (c_.p == aheadAt_) {
        std::uint32_t v;
        if (TakeAhead(NumberKind::UInt, v)) return v;
    }
    SkipFiller();
    // Fast path: up to 9 digits ending inside the window.
    std::uint32_t v;
    if (c_.end - c_.p >= 16 && detail::ReadPlainUInt(c_.p, v)) return v;
    return ReadUIntSlow(what);
}

namespace detail {
// Reads a plain decimal ("-12.5", "0.015497516": optional '-', digits,
// optional '.' and digits, at most 15 digits in all) at p, which has at least
// 32 readable bytes. The quotient of two exact doubles is the correctly
// rounded double; narrowing it to float rounds once more, which can differ
// from rounding the exact value only when the double lies exactly halfway
// between two floats, so those are left out. Returns false (p untouched)
// for anything else, which the general reader then takes.
inline bool ReadPlainDecimal(const char*& p, float& out) {
    static constexpr double kTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* q = p;
    const bool negative = *q == '-';
    q += negative;
    std::uint64_t m = 0;
    int digits = 0, fraction = 0;
    // The loops stop after 16 digits, so no more than 20 bytes are looked at.
    for (unsigned d; digits <= 15 && (d = static_cast<unsigned char>(*q) - '0') <= 9; ++q, ++digits) m = m * 10 + d;
    if (digits == 0) return false;
    if (*q == '.') {
        const char* f = ++q;
        for (unsigned d; digits <= 15 && (d = static_cast<unsigned char>(*q) - '0') <= 9; ++q, ++digits)
            m = m * 10 + d;
        fraction = static_cast<int>(q - f);
    }
    const char c = *q;
    if (digits > 15 || static_cast<unsigned>(static_cast<unsigned char>(c) - '0') <= 9u || c == 'e' || c == 'E' || c == '#' || c == '.')
        return false;
    const double d = static_cast<double>(m) / kTen[fraction];
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    if ((bits & 0x1FFFFFFFu) == 0x10000000u) return false;
    out = static_cast<float>(negative ? -d : d);
    p = q;
    return true;
}
}  // namespace detail

inline float TextTokenizer::ReadFloat() {
    if (c_.p == aheadAt_) {
        std::uint32_t bits;
        if (TakeAhead(NumberKind::Float, bits)) {
            float v;
            std::memcpy(&v, &bits, 4);
            return v;
        }
    }
    SkipFiller();
    if (c_.end - c_.p >= 64) {
        const char* p = c_.p;
        float v;
        if (detail::ReadPlainDecimal(p, v)) {
            c_.p = p;
            return v;
        }
        if (*p == '+') ++p;
        auto r = std::from_chars(p, c_.end, v);
        // Non-finite results ("nan", "inf", ...) take the slow path, which
        // reads them as 0.
        if (r.ec == std::errc() && r.ptr != c_.end && *r.ptr != '#' && std::isfinite(v)) {
            c_.p = r.ptr;
            return v;
        }
    }
    return ReadFloatSlow();
}

}  // namespace xof
