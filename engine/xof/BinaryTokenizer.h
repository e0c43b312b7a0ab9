#pragma once
// The binary encoding of X files: 16-bit little-endian tokens, names and
// strings with a 32-bit length, integers and floats in counted lists (floats
// of 32 or 64 bits as the header says). Offers the same reading operations
// as TextTokenizer so that one parser serves both.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/xof/Source.h"
#include "engine/xof/Tokenizer.h"
#include "engine/xof/XofCommon.h"

namespace xof {

namespace token {
enum : std::uint16_t {
    kName = 1,
    kString = 2,
    kInteger = 3,
    kGuid = 5,
    kIntegerList = 6,
    kFloatList = 7,
    kOpenBrace = 10,
    kCloseBrace = 11,
    kOpenParen = 12,
    kCloseParen = 13,
    kOpenBracket = 14,
    kCloseBracket = 15,
    kOpenAngle = 16,
    kCloseAngle = 17,
    kDot = 18,
    kComma = 19,
    kSemicolon = 20,
    kTemplate = 31,
    kWord = 40,
    kDword = 41,
    kFloat = 42,
    kDouble = 43,
    kChar = 44,
    kUchar = 45,
    kSword = 46,
    kSdword = 47,
    kVoid = 48,
    kLpstr = 49,
    kUnicode = 50,
    kCstring = 51,
    kArray = 52,
};
}  // namespace token

class BinaryTokenizer {
public:
    BinaryTokenizer(Cursor& cursor, int floatBits) : c_(cursor), floatBytes_(floatBits / 8) {
        c_.CountLines(false);
    }

    Next Peek();
    void ReadName(std::string& out);
    void SkipGuid();
    void Expect(Next what, const char* context);
    std::uint32_t ReadUInt(const char* what) {
        if (listLeft_ > 0 && listIsInt_) {
            --listLeft_;
            return Take32();
        }
        return ReadUIntSlow(what);
    }
    float ReadFloat() {
        if (listLeft_ > 0 && !listIsInt_) {
            --listLeft_;
            return TakeFloat();
        }
        return ReadFloatSlow();
    }
    void ReadFloats(float* out, std::size_t n);
    // Lists are read in bulk already.
    void ExpectNumbers(NumberKind, std::uint64_t) {}
    // The integers of the current list that lie in the window (for bulk
    // reading); count 0 when no integer list is being read.
    const char* IntWindow(std::size_t& count) {
        count = 0;
        if (listLeft_ == 0 || !listIsInt_) return nullptr;
        if (c_.end - c_.p < 4) c_.Ensure(4);
        count = std::min<std::size_t>(static_cast<std::size_t>(c_.end - c_.p) / 4, listLeft_);
        return c_.p;
    }
    bool IntsAhead() const { return true; }
    void ConsumeInts(std::size_t n) {
        c_.p += 4 * n;
        listLeft_ -= static_cast<std::uint32_t>(n);
    }
    void ReadString(std::string& out);
    void SkipBlock();
    static constexpr std::uint64_t kMinValueBytes = 4;
    std::uint64_t Remaining() const { return c_.Remaining(); }
    std::string Where() const { return "offset " + std::to_string(c_.Offset()); }
    [[noreturn]] void Error(const std::string& what) const { Fail(D3DRMERR_BADFILE, Where() + ": " + what); }

private:
    std::uint16_t PeekToken();
    std::uint16_t TakeToken();
    std::uint32_t Take32() {
        if (!c_.Ensure(4)) Error("data cut off");
        std::uint32_t v;
        std::memcpy(&v, c_.p, 4);
        c_.p += 4;
        return v;
    }
    // Floats are read as text reads them: non-finite values become 0, and
    // doubles beyond the float range saturate.
    float TakeFloat() {
        if (floatBytes_ == 4) {
            std::uint32_t bits = Take32();
            float f;
            std::memcpy(&f, &bits, 4);
            return std::isfinite(f) ? f : 0.0f;
        }
        if (!c_.Ensure(8)) Error("data cut off");
        double d;
        std::memcpy(&d, c_.p, 8);
        c_.p += 8;
        if (!std::isfinite(d)) return 0.0f;
        return static_cast<float>(std::clamp<double>(d, -kFloatMax, kFloatMax));
    }
    static constexpr double kFloatMax = 3.4028234663852886e38;
    std::uint32_t ReadUIntSlow(const char* what);
    float ReadFloatSlow();
    // Starts the next list (or single integer) token; false when the next
    // token is not data.
    bool StartData();
    void SkipPayload(std::uint16_t tok);
    std::uint32_t CheckedLength(std::uint64_t itemBytes, const char* what);

    Cursor& c_;
    int floatBytes_;
    std::uint32_t listLeft_ = 0;
    bool listIsInt_ = true;
};

}  // namespace xof
