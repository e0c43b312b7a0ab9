#include "engine/xof/Tokenizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace xof {
namespace detail {

namespace {
struct ClassTable {
    unsigned char t[256] = {};
    constexpr ClassTable() {
        for (unsigned char ch : {' ', '\t', '\r', '\n', '\f', '\v', ',', ';'}) t[ch] = 1;
        t[static_cast<unsigned char>('#')] = 2;
        t[static_cast<unsigned char>('/')] = 2;
    }
};
constexpr ClassTable kTable;
}  // namespace

const unsigned char kTextClass[256] = {
#define R16(b)                                                                                 \
    kTable.t[b + 0], kTable.t[b + 1], kTable.t[b + 2], kTable.t[b + 3], kTable.t[b + 4],       \
        kTable.t[b + 5], kTable.t[b + 6], kTable.t[b + 7], kTable.t[b + 8], kTable.t[b + 9],   \
        kTable.t[b + 10], kTable.t[b + 11], kTable.t[b + 12], kTable.t[b + 13],                \
        kTable.t[b + 14], kTable.t[b + 15]
    R16(0),   R16(16),  R16(32),  R16(48),  R16(64),  R16(80),  R16(96),  R16(112),
    R16(128), R16(144), R16(160), R16(176), R16(192), R16(208), R16(224), R16(240)
#undef R16
};

}  // namespace detail

namespace {

bool IsNameChar(char ch) {
    switch (ch) {
        case ' ': case '\t': case '\r': case '\n': case '\f': case '\v':
        case ',': case ';': case '{': case '}': case '"': case '<': case '>': case '#':
            return false;
        default:
            return true;
    }
}

}  // namespace

namespace {

// Lists shorter than this are not worth a hand-over.
constexpr std::uint64_t kReadAheadMinCount = 4096;
// A window is split when it holds at least kMinSplit bytes; at most
// kMaxSplit bytes are split at a time (a memory source is one window).
constexpr std::ptrdiff_t kMinSplit = 16 << 10;
constexpr std::ptrdiff_t kMaxSplit = 4 << 20;
constexpr std::ptrdiff_t kEndMargin = 256;

}  // namespace

TextTokenizer::TextTokenizer(Cursor& cursor, bool readAhead) : c_(cursor), readAhead_(readAhead) {}

TextTokenizer::~TextTokenizer() {
    if (ahead_) c_.OnRefill(nullptr, nullptr);
}

void TextTokenizer::ExpectNumbers(NumberKind kind, std::uint64_t count) {
    if (!readAhead_ || count < kReadAheadMinCount) return;
    // Already reading this list ahead (a read-ahead the reader has passed
    // belongs to an earlier list).
    if (aheadAt_ && aheadKind_ == kind && aheadAt_ >= c_.p) return;
    SettleAhead();
    StartAhead(kind);
}

void TextTokenizer::SettleAhead() {
    if (ahead_ && ahead_->Busy()) ahead_->Wait();
    DropAhead();
}

void TextTokenizer::DropAhead() {
    aheadAt_ = nullptr;
    aheadWaited_ = false;
    aheadNext_ = aheadCount_ = 0;
}

void TextTokenizer::StartAhead(NumberKind kind) {
    // The stretch ends after the last line break of the window but for a
    // margin (so no number runs past it, and the filler after its values
    // does not reach the window's end, where reading refills) and starts at
    // the first value after a line break (so it starts outside any comment).
    // Each thread takes half: the thread also records where each value
    // ends, which costs about what the caller's taking its values over does.
    c_.TopUp();
    if (c_.end - c_.p < kMinSplit) return;
    const char* limit = c_.p + std::min(c_.end - c_.p - kEndMargin, kMaxSplit);
    const char* split = c_.p + (limit - c_.p) / 2;
    const void* last = memrchr(split, '\n', static_cast<std::size_t>(limit - split));
    if (!last) return;
    const char* to = static_cast<const char*>(last) + 1;
    const void* next = std::memchr(split, '\n', static_cast<std::size_t>(to - split));
    const char* from = static_cast<const char*>(next) + 1;
    while (from != to && detail::kTextClass[static_cast<unsigned char>(*from)] == 1) ++from;
    if (to - from < kMinSplit / 4 || detail::kTextClass[static_cast<unsigned char>(*from)] != 0) return;
    // The reader comes to the stretch's first value from the end of the one
    // before, over filler alone (after a comment it comes elsewhere and
    // simply reads on as usual).
    const char* before = from;
    while (before != c_.p && detail::kTextClass[static_cast<unsigned char>(before[-1])] == 1) --before;
    if (!ahead_) {
        try {
            ahead_ = std::make_unique<NumberReadAhead>();
        } catch (const std::bad_alloc&) {
            readAhead_ = false;  // read alone
            return;
        }
        c_.OnRefill(&TextTokenizer::SettleBeforeRefill, this);
    }
    if (!ahead_->Start(from, to, kind)) {
        readAhead_ = false;
        return;
    }
    DropAhead();
    aheadAt_ = before;
    aheadBase_ = from;
    aheadKind_ = kind;
}

bool TextTokenizer::ReadyAhead(NumberKind kind) {
    if (!aheadAt_) return false;
    if (!aheadWaited_) {
        const NumberReadAhead::Values& values = ahead_->Wait();
        aheadBits_ = values.bits.get();
        aheadEnds_ = values.ends.get();
        aheadCount_ = values.count;
        aheadNext_ = 0;
        aheadToEnd_ = values.toEnd;
        aheadWaited_ = true;
        c_.NoteLineBreaks(aheadBase_, aheadBase_ + values.scanned, values.lineBreaks);
    }
    if (kind != aheadKind_ || aheadNext_ == aheadCount_) {
        // The list ended, or the thread stopped at something it does not
        // read: from here on the numbers are read as usual.
        DropAhead();
        return false;
    }
    return true;
}

bool TextTokenizer::TakeAheadSlow(NumberKind kind, std::uint32_t& bits) {
    if (!ReadyAhead(kind)) return false;
    if (aheadCount_ - aheadNext_ >= 2) return TakeAhead(kind, bits);
    bits = aheadBits_[aheadNext_];
    c_.p = aheadBase_ + aheadEnds_[aheadNext_];
    DropAhead();
    // The stretch held nothing but these numbers: the list goes on past it.
    if (aheadToEnd_) StartAhead(kind);
    return true;
}

std::size_t TextTokenizer::TakeFloatsAhead(float* out, std::size_t n) {
    if (!ReadyAhead(NumberKind::Float)) return 0;
    const std::size_t take = std::min(n, aheadCount_ - aheadNext_ - 1);
    if (take == 0) return 0;
    std::memcpy(out, aheadBits_ + aheadNext_, take * 4);
    aheadNext_ += take;
    c_.p = aheadAt_ = aheadBase_ + aheadEnds_[aheadNext_ - 1];
    return take;
}

void TextTokenizer::SkipComment() {
    // At '#' or "//": to the end of the line.
    for (;;) {
        const void* nl = std::memchr(c_.p, '\n', static_cast<std::size_t>(c_.end - c_.p));
        if (nl) {
            c_.p = static_cast<const char*>(nl) + 1;
            return;
        }
        c_.p = c_.end;
        if (!c_.Ensure(1)) return;
    }
}

void TextTokenizer::SkipFillerSlow() {
    for (;;) {
        if (!c_.Ensure(64) && c_.p == c_.end) return;
        unsigned char ch = static_cast<unsigned char>(*c_.p);
        unsigned char k = detail::kTextClass[ch];
        if (k == 1) {
            ++c_.p;
        } else if (ch == '#') {
            SkipComment();
        } else if (ch == '/' && c_.end - c_.p >= 2 && c_.p[1] == '/') {
            SkipComment();
        } else {
            return;
        }
    }
}

Next TextTokenizer::Peek() {
    SkipFiller();
    if (c_.p == c_.end) return Next::End;
    switch (*c_.p) {
        case '{': return Next::Open;
        case '}': return Next::Close;
        case '<': return Next::Guid;
        case '"': case '-': case '+': case '.':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            return Next::Data;
        default:
            return Next::Name;
    }
}

void TextTokenizer::Expect(Next what, const char* context) {
    Next got = Peek();
    if (got != what) {
        const char* want = what == Next::Open ? "'{'" : what == Next::Close ? "'}'" : "a token";
        if (got == Next::End) Error(std::string("unexpected end of file, expected ") + want + " " + context);
        Error(std::string("expected ") + want + " " + context);
    }
    ++c_.p;
}

void TextTokenizer::ReadName(std::string& out) {
    SkipFiller();
    out.clear();
    for (;;) {
        const char* s = c_.p;
        while (c_.p != c_.end && IsNameChar(*c_.p)) {
            if (*c_.p == '/' && c_.end - c_.p >= 2 && c_.p[1] == '/') break;
            ++c_.p;
        }
        out.append(s, c_.p);
        if (out.size() > kMaxNameLength)
            Error("name longer than " + std::to_string(kMaxNameLength) + " characters");
        if (c_.p != c_.end) break;
        if (!c_.Ensure(2)) {
            if (c_.p == c_.end) break;
        }
    }
    if (out.empty()) Error("expected a name");
}

void TextTokenizer::SkipGuid() {
    SkipFiller();
    // '<' hex digits and dashes '>'
    bool angled = c_.p != c_.end && *c_.p == '<';
    if (angled) ++c_.p;
    int n = 0;
    for (;;) {
        if (!c_.Ensure(1)) Error("unexpected end of file in a GUID");
        char ch = *c_.p;
        if (angled && ch == '>') {
            ++c_.p;
            return;
        }
        bool hex = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F') || ch == '-';
        bool space = ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
        if (!hex && !space) {
            if (!angled && n > 0) return;
            Error("malformed GUID");
        }
        if (++n > 64) Error("malformed GUID");
        ++c_.p;
    }
}

std::uint32_t TextTokenizer::ReadUIntSlow(const char* what) {
    SkipFiller();
    if (!c_.Ensure(1)) Error(std::string("unexpected end of file, expected ") + what);
    bool negative = false;
    if (*c_.p == '-' || *c_.p == '+') {
        negative = *c_.p == '-';
        ++c_.p;
        c_.Ensure(1);
    }
    std::uint64_t v = 0;
    int digits = 0;
    while (c_.p != c_.end || c_.Ensure(1)) {
        unsigned d = static_cast<unsigned char>(*c_.p) - '0';
        if (d > 9) break;
        v = v * 10 + d;
        if (v > 0xFFFFFFFFull) Error(std::string(what) + " is too large");
        ++digits;
        ++c_.p;
    }
    if (digits == 0) Error(std::string("expected ") + what);
    if (negative && v != 0) Error(std::string(what) + " is negative");
    return static_cast<std::uint32_t>(v);
}

float TextTokenizer::ReadFloatSlow() {
    SkipFiller();
    c_.Ensure(128);
    if (c_.p == c_.end) Error("unexpected end of file, expected a number");
    const char* p = c_.p;
    if (*p == '+') ++p;
    float v = 0;
    auto r = std::from_chars(p, c_.end, v);
    if (r.ec == std::errc::invalid_argument) Error("expected a number");
    if (r.ptr == c_.end && c_.Ensure(static_cast<std::size_t>(c_.end - c_.p) + 1))
        Error("number too long");
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars leaves v untouched: saturate by hand.
        double d = 0;
        std::from_chars(p, r.ptr, d);
        v = d > 0 ? 3.4028235e38f : d < 0 ? -3.4028235e38f : 0.0f;
        if (std::abs(d) < 1.0) v = 0;
    }
    c_.p = r.ptr;
    // No non-finite value leaves the reader: "nan", "inf", "infinity" (any
    // case and sign), and the "-1.#IND00", "1.#QNAN0", "1.#INF00" of some
    // exporters all read as 0.
    if (c_.p != c_.end && *c_.p == '#' && c_.p > p && (c_.p[-1] == '.' || (c_.p[-1] >= '0' && c_.p[-1] <= '9'))) {
        const char* q = c_.p + 1;
        if (q != c_.end && ((*q >= 'A' && *q <= 'Z') || (*q >= 'a' && *q <= 'z'))) {
            while (q != c_.end && ((*q >= 'A' && *q <= 'Z') || (*q >= 'a' && *q <= 'z') || (*q >= '0' && *q <= '9')))
                ++q;
            c_.p = q;
            return 0.0f;
        }
    }
    return std::isfinite(v) ? v : 0.0f;
}

void TextTokenizer::ReadString(std::string& out) {
    SkipFiller();
    if (!c_.Ensure(1) || *c_.p != '"') Error("expected a quoted string");
    const std::uint64_t line = c_.Line();
    ++c_.p;
    out.clear();
    for (;;) {
        const char* s = c_.p;
        const void* q = std::memchr(s, '"', static_cast<std::size_t>(c_.end - s));
        const char* stop = q ? static_cast<const char*>(q) : c_.end;
        out.append(s, stop);
        if (out.size() > kMaxStringLength)
            Error("string longer than " + std::to_string(kMaxStringLength) + " characters");
        c_.p = stop;
        if (q) {
            ++c_.p;
            return;
        }
        if (!c_.Ensure(1)) Fail(D3DRMERR_BADFILE, "line " + std::to_string(line) + ": unterminated string");
    }
}

void TextTokenizer::SkipBlock() {
    std::uint64_t depth = 1;
    for (;;) {
        if (c_.p == c_.end && !c_.Ensure(1)) Error("unexpected end of file: missing '}'");
        char ch = *c_.p;
        switch (ch) {
            case '{': ++depth; ++c_.p; break;
            case '}':
                ++c_.p;
                if (--depth == 0) return;
                break;
            case '"': {
                std::string ignored;
                ReadString(ignored);
                break;
            }
            case '#': SkipComment(); break;
            case '/':
                if (c_.Ensure(2) && c_.p[1] == '/') SkipComment();
                else ++c_.p;
                break;
            default: ++c_.p; break;
        }
    }
}

}  // namespace xof
