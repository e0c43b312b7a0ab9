#include "engine/xof/FastInflate.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace xof {
namespace {

static_assert(std::endian::native == std::endian::little, "the bit reader loads little-endian words");

// A decoding table entry: bits 0-5 the bits the symbol takes (its code and
// its extra bits), 8-13 the code length (for a subtable link: the
// subtable's index bits), one bit for each kind, 16-31 the value (literal,
// length or distance base, subtable start). The bulk loop tests a kind with
// one instruction, and takes a length or distance with its extra bits in one
// step (a processor's shifts take their count from the low six bits alone,
// so the fields need no masking there).
constexpr std::uint32_t kLiteralBit = 1u << 6, kBaseBit = 1u << 7, kEndBit = 1u << 14, kSubBit = 1u << 15;

constexpr std::uint32_t MakeEntry(std::uint32_t kindBit, std::uint32_t value, std::uint32_t extra, std::uint32_t len) {
    return (value << 16) | kindBit | (len << 8) | (len + extra);
}
inline std::uint32_t LenOf(std::uint32_t e) { return (e >> 8) & 63; }
inline std::uint32_t BitsOf(std::uint32_t e) { return e & 63; }
inline std::uint32_t ExtraOf(std::uint32_t e) { return BitsOf(e) - LenOf(e); }
inline std::uint32_t ValueOf(std::uint32_t e) { return e >> 16; }

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                                         193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The farthest a distance code can reach.
constexpr std::ptrdiff_t kWindow = 32768;

constexpr int kLitBits = 10, kDistBits = 8, kCodeLenBits = 7;
// Primary tables plus room for one subtable per long code, each as large as
// the longest code (15 bits) needs.
constexpr std::size_t kLitSize = (1u << kLitBits) + 288 * (1u << (15 - kLitBits));
constexpr std::size_t kDistSize = (1u << kDistBits) + 32 * (1u << (15 - kDistBits));

enum class Alphabet { kLitLen, kDist, kCodeLen };

std::uint32_t SymbolEntry(Alphabet a, unsigned s, unsigned len) {
    if (a == Alphabet::kCodeLen) return MakeEntry(kLiteralBit, s, 0, len);
    if (a == Alphabet::kDist) return s < 30 ? MakeEntry(kBaseBit, kDistBase[s], kDistExtra[s], len) : MakeEntry(0, 0, 0, len);
    if (s < 256) return MakeEntry(kLiteralBit, s, 0, len);
    if (s == 256) return MakeEntry(kEndBit, 0, 0, len);
    if (s < 286) return MakeEntry(kBaseBit, kLengthBase[s - 257], kLengthExtra[s - 257], len);
    return MakeEntry(0, 0, 0, len);
}

// The bytes 0-255 with their bits reversed.
struct ReversedBytes {
    std::uint8_t of[256];
    constexpr ReversedBytes() : of() {
        for (unsigned v = 0; v < 256; ++v)
            for (unsigned bit = 0; bit < 8; ++bit)
                if (v & (1u << bit)) of[v] = static_cast<std::uint8_t>(of[v] | (0x80u >> bit));
    }
};
constexpr ReversedBytes kReversed;

// The low `len` bits of code (len <= 16) in reverse order.
unsigned Reverse(unsigned code, unsigned len) {
    const unsigned r16 = (static_cast<unsigned>(kReversed.of[code & 0xFF]) << 8) | kReversed.of[(code >> 8) & 0xFF];
    return r16 >> (16 - len);
}

// Builds the table for the code lengths lens[0, n): a primary table indexed
// by the next `bits` input bits, with subtables for longer codes. Refuses an
// over-subscribed set and an incomplete one other than a lone one-bit code
// (the only incomplete sets zlib takes).
bool BuildTable(const std::uint8_t* lens, unsigned n, Alphabet a, unsigned bits, std::uint32_t* table,
                std::size_t cap) {
    unsigned count[16] = {};
    for (unsigned i = 0; i < n; ++i) ++count[lens[i]];
    count[0] = 0;
    unsigned maxLen = 15;
    while (maxLen > 0 && count[maxLen] == 0) --maxLen;
    int left = 1;
    for (unsigned len = 1; len <= 15; ++len) {
        left = (left << 1) - static_cast<int>(count[len]);
        if (left < 0) return false;
    }
    if (left > 0 && (a == Alphabet::kCodeLen || maxLen > 1)) return false;
    unsigned next[16] = {};
    for (unsigned len = 1, code = 0; len <= 15; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    const std::size_t primary = std::size_t{1} << bits;
    std::memset(table, 0, primary * sizeof *table);
    const unsigned subBits = maxLen > bits ? maxLen - bits : 0;
    std::size_t used = primary;
    for (unsigned s = 0; s < n; ++s) {
        const unsigned len = lens[s];
        if (len == 0) continue;
        const unsigned rev = Reverse(next[len]++, len);
        const std::uint32_t e = SymbolEntry(a, s, len);
        if (len <= bits) {
            for (std::size_t i = rev; i < primary; i += std::size_t{1} << len) table[i] = e;
            continue;
        }
        std::uint32_t& link = table[rev & (primary - 1)];
        if (!(link & kSubBit)) {
            if (used + (std::size_t{1} << subBits) > cap) return false;
            std::memset(table + used, 0, (std::size_t{1} << subBits) * sizeof *table);
            link = MakeEntry(kSubBit, static_cast<std::uint32_t>(used), 0, subBits);
            used += std::size_t{1} << subBits;
        }
        std::uint32_t* sub = table + ValueOf(link);
        for (std::size_t i = rev >> bits; i < (std::size_t{1} << subBits); i += std::size_t{1} << (len - bits)) sub[i] = e;
    }
    return true;
}

// LSB-first bit reader over the input; past its end it reads zero bytes and
// counts them, so a stream that needed them is caught at the end.
struct Bits {
    const unsigned char* ip;
    const unsigned char* iend;
    std::uint64_t buf = 0;
    unsigned count = 0;
    std::size_t overrun = 0;

    // Leaves at least 56 bits in buf.
    void Refill() {
        if (iend - ip >= 8) {
            std::uint64_t w;
            std::memcpy(&w, ip, 8);
            buf |= w << count;
            ip += (63 - count) >> 3;
            count |= 56;
            return;
        }
        while (count <= 56) {
            std::uint64_t byte = 0;
            if (ip < iend) byte = *ip++;
            else ++overrun;
            buf |= byte << count;
            count += 8;
        }
    }
    void Drop(unsigned n) {
        buf >>= n;
        count -= n;
    }
    std::uint32_t Take(unsigned n) {
        const auto v = static_cast<std::uint32_t>(buf & ((std::uint64_t{1} << n) - 1));
        Drop(n);
        return v;
    }
    bool Overran() const { return overrun * 8 > count; }
};

inline std::uint32_t Lookup(const std::uint32_t* table, unsigned bits, std::uint64_t buf) {
    std::uint32_t e = table[buf & ((1u << bits) - 1)];
    if (e & kSubBit) e = table[ValueOf(e) + ((buf >> bits) & ((1u << LenOf(e)) - 1))];
    return e;
}

struct FixedTables {
    std::uint32_t lit[kLitSize];
    std::uint32_t dist[kDistSize];
    FixedTables() {
        std::uint8_t lens[288];
        std::memset(lens, 8, 144);
        std::memset(lens + 144, 9, 112);
        std::memset(lens + 256, 7, 24);
        std::memset(lens + 280, 8, 8);
        BuildTable(lens, 288, Alphabet::kLitLen, kLitBits, lit, kLitSize);
        std::memset(lens, 5, 32);
        BuildTable(lens, 32, Alphabet::kDist, kDistBits, dist, kDistSize);
    }
};

const FixedTables& Fixed() {
    static const FixedTables tables;
    return tables;
}

bool ReadDynamicTables(Bits& b, std::uint32_t* lit, std::uint32_t* dist) {
    static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    b.Refill();
    const unsigned nlen = b.Take(5) + 257, ndist = b.Take(5) + 1, ncode = b.Take(4) + 4;
    if (nlen > 286 || ndist > 30) return false;
    std::uint8_t codeLens[19] = {};
    for (unsigned i = 0; i < ncode; ++i) {
        b.Refill();
        codeLens[kOrder[i]] = static_cast<std::uint8_t>(b.Take(3));
    }
    std::uint32_t codeTable[1u << kCodeLenBits];
    if (!BuildTable(codeLens, 19, Alphabet::kCodeLen, kCodeLenBits, codeTable, 1u << kCodeLenBits)) return false;
    std::uint8_t lens[286 + 30] = {};
    for (unsigned i = 0; i < nlen + ndist;) {
        b.Refill();
        if (b.overrun > 8) return false;
        const std::uint32_t e = Lookup(codeTable, kCodeLenBits, b.buf);
        if (!(e & kLiteralBit)) return false;
        b.Drop(LenOf(e));
        const unsigned sym = ValueOf(e);
        if (sym < 16) {
            lens[i++] = static_cast<std::uint8_t>(sym);
            continue;
        }
        std::uint8_t value = 0;
        unsigned repeat;
        if (sym == 16) {
            if (i == 0) return false;
            value = lens[i - 1];
            repeat = 3 + b.Take(2);
        } else if (sym == 17) {
            repeat = 3 + b.Take(3);
        } else {
            repeat = 11 + b.Take(7);
        }
        if (i + repeat > nlen + ndist) return false;
        while (repeat--) lens[i++] = value;
    }
    if (lens[256] == 0) return false;
    return BuildTable(lens, nlen, Alphabet::kLitLen, kLitBits, lit, kLitSize) &&
           BuildTable(lens + nlen, ndist, Alphabet::kDist, kDistBits, dist, kDistSize);
}

bool CopyStored(Bits& b, unsigned char*& op, unsigned char* oend) {
    b.Drop(b.count & 7);
    // The whole bytes still in the bit buffer come first: step back over them.
    const std::size_t buffered = b.count / 8;
    if (buffered < b.overrun) return false;
    const unsigned char* p = b.ip - (buffered - b.overrun);
    b.buf = 0;
    b.count = 0;
    b.overrun = 0;
    if (b.iend - p < 4) return false;
    const unsigned len = p[0] | (p[1] << 8), nlen = p[2] | (p[3] << 8);
    if (len != (~nlen & 0xFFFFu)) return false;
    p += 4;
    if (static_cast<std::size_t>(b.iend - p) < len || static_cast<std::size_t>(oend - op) < len) return false;
    std::memcpy(op, p, len);
    op += len;
    b.ip = p + len;
    return true;
}

// Input bytes and output room the fast loop keeps in hand: one iteration
// reads at most 8 bytes past ip per refill (two refills), and writes at most
// three literals or one match of 258 bytes rounded up to whole 16-byte steps.
constexpr std::ptrdiff_t kFastInput = 16;
constexpr std::ptrdiff_t kFastOutput = 258 + 16 + 3;

// Copies [src, src + (stop - op)) to op eight bytes at a time, for sources at
// least eight bytes back; writes up to 7 bytes past stop.
inline void CopyEightAtATime(unsigned char* op, const unsigned char* src, unsigned char* stop) {
    do {
        std::uint64_t w;
        std::memcpy(&w, src, 8);
        std::memcpy(op, &w, 8);
        op += 8;
        src += 8;
    } while (op < stop);
}

// Copies a match of `length` bytes from `distance` back, writing up to 15
// bytes past its end (the caller keeps that room). Most matches are at most
// eight bytes long from at least eight back: one eight-byte copy, whatever
// the distance, so that mixed distances cost no mispredicted branches.
inline void CopyMatchWide(unsigned char* op, std::size_t distance, std::size_t length) {
    const unsigned char* src = op - distance;
    if (distance >= 8) {
        std::uint64_t w;
        std::memcpy(&w, src, 8);
        std::memcpy(op, &w, 8);
        if (length <= 8) return;
        unsigned char* const stop = op + length;
        op += 8;
        src += 8;
        if (distance >= 16) {
            do {
                std::uint64_t v[2];
                std::memcpy(v, src, 16);
                std::memcpy(op, v, 16);
                op += 16;
                src += 16;
            } while (op < stop);
        } else {
            CopyEightAtATime(op, src, stop);
        }
    } else if (distance == 1) {
        unsigned char* const stop = op + length;
        const std::uint64_t w = src[0] * 0x0101010101010101ull;
        do {
            std::memcpy(op, &w, 8);
            std::memcpy(op + 8, &w, 8);
            op += 16;
        } while (op < stop);
    } else {
        for (std::size_t k = 0; k < length; ++k) op[k] = src[k];
    }
}

// The bulk of a block, while input and output are far from their ends: no
// end checks per symbol, refills that always load a whole word, up to three
// literals per refill. The bit reader lives in locals here: output stores go
// through a char pointer, which may alias anything, so fields of `b` would be
// written back and reloaded around every byte stored. Stops at the block's
// end (true, `ended` set), on bad data (false), or near either end (true)
// for DecodeBlock to finish.
// With a whole window of history (every block but the first ones), no
// distance can reach past it, so none is checked.
template <bool kFullHistory>
[[gnu::always_inline]] inline bool DecodeBulk(Bits& b, const std::uint32_t* lit, const std::uint32_t* dist,
                                              const unsigned char* history, unsigned char*& opRef,
                                              unsigned char* oend, bool& ended) {
    unsigned char* op = opRef;
    const unsigned char* ip = b.ip;
    // Too near either end to start: DecodeBlock goes on with end checks.
    if (oend - op < kFastOutput || b.iend - ip < kFastInput) return true;
    const unsigned char* const ilimit = b.iend - kFastInput;
    unsigned char* const olimit = oend - kFastOutput;
    std::uint64_t buf = b.buf;
    unsigned count = b.count;
    auto refill = [&] {
        std::uint64_t w;
        std::memcpy(&w, ip, 8);
        buf |= w << count;
        ip += (63 - count) >> 3;
        count |= 56;
    };
    auto drop = [&](unsigned n) {
        buf >>= n;
        count -= n;
    };
    bool ok = true;
    while (ip <= ilimit && op <= olimit) {
        refill();
        std::uint32_t e = Lookup(lit, kLitBits, buf);
        if (e & kLiteralBit) {
            // Three codes of at most 15 bits fit in the 56 bits a refill leaves.
            drop(BitsOf(e));
            *op++ = static_cast<unsigned char>(ValueOf(e));
            e = Lookup(lit, kLitBits, buf);
            if (e & kLiteralBit) {
                drop(BitsOf(e));
                *op++ = static_cast<unsigned char>(ValueOf(e));
                e = Lookup(lit, kLitBits, buf);
                if (e & kLiteralBit) {
                    drop(BitsOf(e));
                    *op++ = static_cast<unsigned char>(ValueOf(e));
                    continue;
                }
            }
            refill();
        }
        if (!(e & kBaseBit)) {
            drop(BitsOf(e));
            ended = (e & kEndBit) != 0;
            ok = ended;
            break;
        }
        // The code and its extra bits at once: the extra bits are the ones
        // above the code.
        const std::size_t length =
            ValueOf(e) + static_cast<std::uint32_t>((buf & ((std::uint64_t{1} << BitsOf(e)) - 1)) >> LenOf(e));
        drop(BitsOf(e));
        const std::uint32_t d = Lookup(dist, kDistBits, buf);
        if (!(d & kBaseBit)) {
            ok = false;
            break;
        }
        const std::size_t distance =
            ValueOf(d) + static_cast<std::uint32_t>((buf & ((std::uint64_t{1} << BitsOf(d)) - 1)) >> LenOf(d));
        drop(BitsOf(d));
        if (!kFullHistory && distance > static_cast<std::size_t>(op - history)) {
            ok = false;
            break;
        }
        CopyMatchWide(op, distance, length);
        op += length;
    }
    b.ip = ip;
    b.buf = buf;
    b.count = count;
    opRef = op;
    return ok;
}

// The bulk loops built once more for processors with BMI2 (shifts by a
// variable count in one instruction), chosen at run time. (Not by ifunc
// clones: their resolvers run before the sanitizers' runtimes are up.)
__attribute__((target("bmi2"))) bool DecodeBulkFullBmi2(Bits& b, const std::uint32_t* lit, const std::uint32_t* dist,
                                                         const unsigned char* history, unsigned char*& op,
                                                         unsigned char* oend, bool& ended) {
    return DecodeBulk<true>(b, lit, dist, history, op, oend, ended);
}
__attribute__((target("bmi2"))) bool DecodeBulkNearBmi2(Bits& b, const std::uint32_t* lit, const std::uint32_t* dist,
                                                         const unsigned char* history, unsigned char*& op,
                                                         unsigned char* oend, bool& ended) {
    return DecodeBulk<false>(b, lit, dist, history, op, oend, ended);
}
bool DecodeBulkFullPlain(Bits& b, const std::uint32_t* lit, const std::uint32_t* dist, const unsigned char* history,
                         unsigned char*& op, unsigned char* oend, bool& ended) {
    return DecodeBulk<true>(b, lit, dist, history, op, oend, ended);
}
bool DecodeBulkNearPlain(Bits& b, const std::uint32_t* lit, const std::uint32_t* dist, const unsigned char* history,
                         unsigned char*& op, unsigned char* oend, bool& ended) {
    return DecodeBulk<false>(b, lit, dist, history, op, oend, ended);
}

bool HasBmi2() {
    static const bool has = __builtin_cpu_supports("bmi2");
    return has;
}

bool DecodeBlock(Bits& b, const std::uint32_t* lit, const std::uint32_t* dist, const unsigned char* history,
                 unsigned char*& opRef, unsigned char* oend) {
    bool ended = false;
    const bool full = opRef - history >= kWindow;
    const bool bulk = HasBmi2() ? (full ? DecodeBulkFullBmi2 : DecodeBulkNearBmi2)(b, lit, dist, history, opRef, oend, ended)
                                : (full ? DecodeBulkFullPlain : DecodeBulkNearPlain)(b, lit, dist, history, opRef, oend, ended);
    if (!bulk) return false;
    if (ended) return true;
    unsigned char* op = opRef;
    for (;;) {
        // A refill leaves at least 56 bits: enough for two codes, or for a
        // length code, its extra bits, a distance code and its extra bits
        // (at most 48 bits).
        b.Refill();
        if (b.overrun > 8) return false;
        std::uint32_t e = Lookup(lit, kLitBits, b.buf);
        b.Drop(LenOf(e));
        if (e & kLiteralBit) {
            // Literals come in runs: read the next code before refilling.
            if (op == oend) return false;
            *op++ = static_cast<unsigned char>(ValueOf(e));
            e = Lookup(lit, kLitBits, b.buf);
            b.Drop(LenOf(e));
            if (e & kLiteralBit) {
                if (op == oend) return false;
                *op++ = static_cast<unsigned char>(ValueOf(e));
                continue;
            }
            b.Refill();
        }
        if (e & kEndBit) break;
        if (!(e & kBaseBit)) return false;
        const std::size_t length = ValueOf(e) + b.Take(ExtraOf(e));
        const std::uint32_t d = Lookup(dist, kDistBits, b.buf);
        if (!(d & kBaseBit)) return false;
        b.Drop(LenOf(d));
        const std::size_t distance = ValueOf(d) + b.Take(ExtraOf(d));
        if (distance > static_cast<std::size_t>(op - history) || length > static_cast<std::size_t>(oend - op))
            return false;
        const unsigned char* src = op - distance;
        if (distance >= 8 && static_cast<std::size_t>(oend - op) >= length + 8) {
            // Eight bytes at a time; the overshoot lands in output still to come.
            unsigned char* const stop = op + length;
            CopyEightAtATime(op, src, stop);
            op = stop;
        } else {
            for (std::size_t k = 0; k < length; ++k) op[k] = src[k];
            op += length;
        }
    }
    opRef = op;
    return true;
}

}  // namespace

bool FastInflate(const unsigned char* in, std::size_t inLen, unsigned char* out, std::size_t outLen,
                 std::size_t historyLen) {
    Bits b{in, in + inLen};
    unsigned char* op = out;
    unsigned char* const oend = out + outLen;
    const unsigned char* const history = out - historyLen;
    std::uint32_t lit[kLitSize];
    std::uint32_t dist[kDistSize];
    for (bool last = false; !last;) {
        b.Refill();
        if (b.overrun > 8) return false;
        last = b.Take(1) != 0;
        const unsigned type = b.Take(2);
        if (type == 0) {
            if (!CopyStored(b, op, oend)) return false;
            continue;
        }
        if (type == 3) return false;
        const std::uint32_t* litTable = Fixed().lit;
        const std::uint32_t* distTable = Fixed().dist;
        if (type == 2) {
            if (!ReadDynamicTables(b, lit, dist)) return false;
            litTable = lit;
            distTable = dist;
        }
        if (!DecodeBlock(b, litTable, distTable, history, op, oend)) return false;
    }
    return op == oend && !b.Overran();
}

}  // namespace xof
