/*
 * Reads the binary X encoding through a shared Cursor, widening its window with Ensure before
 * touching bytes. Peek classifies the next token after silently taking commas and semicolons.
 * Numbers come out of the current integer or float list, whose remaining count and kind live in
 * listLeft_ and listIsInt_. ReadUInt, ReadFloat, ReadFloats, IntWindow and SkipBlock all share
 * that state, and while a list is open Peek reports data without looking at tokens. Every
 * malformed input ends in Error, which does not return.
 */
#include "engine/xof/BinaryTokenizer.h"

#include <algorithm>

namespace xof {

// Builds the token little-endian from two bytes. Returns 0 at a clean end of input; a lone
// trailing byte is an error.
std::uint16_t BinaryTokenizer::PeekToken() {
    if (!c_.Ensure(2)) {
        if (c_.p != c_.end) Error("token cut off");
        return 0;
    }
    return static_cast<std::uint16_t>(static_cast<unsigned char>(c_.p[0]) |
                                      (static_cast<unsigned char>(c_.p[1]) << 8));
}

std::uint16_t BinaryTokenizer::TakeToken() {
    std::uint16_t t = PeekToken();
    if (t == 0 && c_.p == c_.end) Error("unexpected end of file");
    c_.p += 2;
    return t;
}

// The product is taken in 64 bits so a huge count cannot wrap. For example, 0x40000000 integers of
// 4 bytes ask for 4 GiB and fail against Remaining(), instead of wrapping to 0 and passing.
std::uint32_t BinaryTokenizer::CheckedLength(std::uint64_t itemBytes, const char* what) {
    std::uint32_t n = Take32();
    if (static_cast<std::uint64_t>(n) * itemBytes > c_.Remaining())
        Error(std::string(what) + " of " + std::to_string(n) + " items runs past the end of the file");
    return n;
}

Next BinaryTokenizer::Peek() {
    // Inside a list, the next item is data whatever the following bytes are.
    if (listLeft_ > 0) return Next::Data;
    for (;;) {
        if (c_.p == c_.end && !c_.Ensure(1)) return Next::End;
        std::uint16_t t = PeekToken();
        switch (t) {
            case token::kComma:
            case token::kSemicolon: c_.p += 2; continue;
            case token::kName:
            case token::kTemplate: return Next::Name;
            case token::kOpenBrace: return Next::Open;
            case token::kCloseBrace: return Next::Close;
            case token::kGuid: return Next::Guid;
            case token::kString:
            case token::kInteger:
            case token::kIntegerList:
            case token::kFloatList: return Next::Data;
            default: Error("unexpected token " + std::to_string(t));
        }
    }
}

void BinaryTokenizer::ReadName(std::string& out) {
    if (Peek() != Next::Name) Error("expected a name");
    std::uint16_t t = TakeToken();
    // The template keyword carries no length or bytes; it reads as the name "template".
    if (t == token::kTemplate) {
        out = "template";
        return;
    }
    std::uint32_t n = CheckedLength(1, "name");
    // The length limit is checked before Ensure, so a huge count never makes the cursor buffer
    // that many bytes.
    if (n > kMaxNameLength) Error("name longer than " + std::to_string(kMaxNameLength) + " characters");
    if (!c_.Ensure(n)) Error("name cut off");
    out.assign(c_.p, n);
    c_.p += n;
}

void BinaryTokenizer::SkipGuid() {
    if (Peek() != Next::Guid) Error("expected a GUID");
    c_.p += 2;
    if (!c_.Ensure(16)) Error("GUID cut off");
    c_.p += 16;
}

void BinaryTokenizer::Expect(Next what, const char* context) {
    Next got = Peek();
    if (got != what) {
        const char* want = what == Next::Open ? "'{'" : what == Next::Close ? "'}'" : "a token";
        if (got == Next::End) Error(std::string("unexpected end of file, expected ") + want + " " + context);
        Error(std::string("expected ") + want + " " + context);
    }
    // Peek has already skipped separators, so this step takes exactly the expected token.
    c_.p += 2;
}

bool BinaryTokenizer::StartData() {
    if (Peek() != Next::Data) return false;
    std::uint16_t t = PeekToken();
    switch (t) {
        case token::kInteger:
            // A lone integer is treated as a list of one, so ReadUInt and ReadFloat need no
            // separate case for it.
            c_.p += 2;
            listIsInt_ = true;
            listLeft_ = 1;
            if (c_.Remaining() < 4) Error("integer cut off");
            return true;
        case token::kIntegerList:
            c_.p += 2;
            listIsInt_ = true;
            listLeft_ = CheckedLength(4, "integer list");
            return true;
        case token::kFloatList:
            c_.p += 2;
            listIsInt_ = false;
            listLeft_ = CheckedLength(static_cast<std::uint64_t>(floatBytes_), "float list");
            return true;
        default:
            return false;
    }
}

std::uint32_t BinaryTokenizer::ReadUIntSlow(const char* what) {
    // Loops because an empty list leaves listLeft_ at 0; the next list is started instead of
    // reading a value from nothing.
    while (listLeft_ == 0) {
        if (!StartData()) Error(std::string("expected ") + what);
    }
    --listLeft_;
    if (listIsInt_) return Take32();
    float f = TakeFloat();
    // A float list may supply a count only if the value is whole and in range: 3.0 gives 3, while
    // 2.5, -1 and 4294967296 fail.
    if (!(f >= 0 && f < 4294967296.0f) || f != static_cast<float>(static_cast<std::uint32_t>(f)))
        Error(std::string(what) + " is not a whole number");
    return static_cast<std::uint32_t>(f);
}

float BinaryTokenizer::ReadFloatSlow() {
    while (listLeft_ == 0) {
        if (!StartData()) Error("expected a number");
    }
    --listLeft_;
    // Integers are taken as signed, so 0xFFFFFFFF reads as -1.0f.
    if (listIsInt_) return static_cast<float>(static_cast<std::int32_t>(Take32()));
    return TakeFloat();
}

namespace {

// All exponent bits set: an infinity or a NaN. Written over the bits so that
// the loop vectorizes.
void ZeroNonFinite(float* values, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        if ((bits & 0x7F800000u) == 0x7F800000u) bits = 0;
        std::memcpy(&values[i], &bits, 4);
    }
}

}  // namespace

void BinaryTokenizer::ReadFloats(float* out, std::size_t n) {
    while (n > 0) {
        // The bulk path needs an open list of 4-byte floats; anything else goes one value at a
        // time through ReadFloat.
        if (listLeft_ == 0 || listIsInt_ || floatBytes_ != 4) {
            *out++ = ReadFloat();
            --n;
            continue;
        }
        std::size_t avail = static_cast<std::size_t>(c_.end - c_.p) / 4;
        if (avail == 0) {
            if (!c_.Ensure(4)) Error("data cut off");
            continue;
        }
        // Copies as many whole floats as the window, the request and the list all allow. Asking
        // for 10 with 6 in the window and 8 left in the list copies 6, then widens the window for
        // the rest.
        std::size_t take = std::min({n, avail, static_cast<std::size_t>(listLeft_)});
        std::memcpy(out, c_.p, take * 4);
        ZeroNonFinite(out, take);
        c_.p += take * 4;
        out += take;
        n -= take;
        listLeft_ -= static_cast<std::uint32_t>(take);
    }
}

void BinaryTokenizer::ReadString(std::string& out) {
    if (Peek() != Next::Data || PeekToken() != token::kString) Error("expected a string");
    c_.p += 2;
    std::uint32_t n = CheckedLength(1, "string");
    if (n > kMaxStringLength) Error("string longer than " + std::to_string(kMaxStringLength) + " characters");
    if (!c_.Ensure(n)) Error("string cut off");
    out.assign(c_.p, n);
    c_.p += n;
    // The string's own terminator (';' or ',') belongs to it.
    std::uint16_t t = PeekToken();
    if (t == token::kSemicolon || t == token::kComma) c_.p += 2;
}

void BinaryTokenizer::SkipPayload(std::uint16_t t) {
    auto skip = [&](std::uint64_t bytes) {
        while (bytes > 0) {
            if (c_.p == c_.end && !c_.Ensure(1)) Error("data cut off");
            std::uint64_t take = std::min<std::uint64_t>(bytes, static_cast<std::uint64_t>(c_.end - c_.p));
            c_.p += take;
            bytes -= take;
        }
    };
    switch (t) {
        case token::kName:
        case token::kString: {
            std::uint32_t n = CheckedLength(1, t == token::kName ? "name" : "string");
            skip(n);
            break;
        }
        case token::kInteger: skip(4); break;
        case token::kGuid: skip(16); break;
        case token::kIntegerList: skip(static_cast<std::uint64_t>(CheckedLength(4, "integer list")) * 4); break;
        case token::kFloatList: {
            std::uint64_t n = CheckedLength(static_cast<std::uint64_t>(floatBytes_), "float list");
            skip(n * static_cast<std::uint64_t>(floatBytes_));
            break;
        }
        default:
            // Tokens up to kArray that carry no payload, such as punctuation and type keywords,
            // are passed over; higher values are errors.
            if (t > token::kArray) Error("unexpected token " + std::to_string(t));
            break;
    }
}

void BinaryTokenizer::SkipBlock() {
    // Drop the rest of a list being read.
    if (listLeft_ > 0) {
        std::uint64_t bytes = static_cast<std::uint64_t>(listLeft_) * (listIsInt_ ? 4 : floatBytes_);
        listLeft_ = 0;
        if (bytes > c_.Remaining()) Error("data cut off");
        while (bytes > 0) {
            if (c_.p == c_.end && !c_.Ensure(1)) Error("data cut off");
            std::uint64_t take = std::min<std::uint64_t>(bytes, static_cast<std::uint64_t>(c_.end - c_.p));
            c_.p += take;
            bytes -= take;
        }
    }
    // Starts at depth 1, so the call belongs just after an opening brace; it returns after the
    // matching closing brace.
    std::uint64_t depth = 1;
    for (;;) {
        std::uint16_t t = TakeToken();
        if (t == token::kOpenBrace) {
            ++depth;
        } else if (t == token::kCloseBrace) {
            if (--depth == 0) return;
        } else {
            SkipPayload(t);
        }
    }
}

}  // namespace xof
