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
#include <string>

#include "engine/Types.h"
#include "engine/xof/Source.h"
#include "engine/xof/XofCommon.h"

namespace xof {

enum class Next { End, Open, Close, Guid, Name, Data };

class TextTokenizer {
public:
    explicit TextTokenizer(Cursor& cursor) : c_(cursor) {}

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
        for (std::size_t i = 0; i < n; ++i) out[i] = ReadFloat();
    }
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

    Cursor& c_;
};

namespace detail {
// Bit 1: white space or separator; bit 2: may start a comment.
extern const unsigned char kTextClass[256];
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
    SkipFiller();
    // Fast path: up to 9 digits ending inside the window.
    if (c_.end - c_.p >= 16) {
        const char* p = c_.p;
        std::uint32_t v = 0;
        int digits = 0;
        for (unsigned d; digits < 9 && (d = static_cast<unsigned char>(*p) - '0') <= 9; ++p, ++digits) v = v * 10 + d;
        if (digits > 0 && static_cast<unsigned>(static_cast<unsigned char>(*p) - '0') > 9 && *p != '.') {
            c_.p = p;
            return v;
        }
    }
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
