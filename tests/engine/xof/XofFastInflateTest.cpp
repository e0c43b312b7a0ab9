// The in-place block decoder must give zlib's bytes for every stream zlib
// reads, and never accept a damaged stream zlib refuses (or read it
// differently): the reader relies on it refusing so that zlib names the fault.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/xof/FastInflate.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Case {
    const char* name;
    int level;
    int strategy;
};

// Text like a mesh file's, with runs and repeats, then a stretch of noise
// (so stored and literal-heavy blocks appear too).
Bytes SampleData(std::size_t n, std::mt19937& rng) {
    Bytes d;
    while (d.size() < n) {
        const std::string line = std::to_string(rng() % 5000) + "." + std::to_string(rng() % 1000) + ";" +
                                 std::string(rng() % 4, ' ') + std::to_string(rng() % 97) + ",\n";
        d.insert(d.end(), line.begin(), line.end());
        if (rng() % 50 == 0) d.insert(d.end(), 300, 'a');
        if (rng() % 70 == 0)
            for (int i = 0; i < 500; ++i) d.push_back(static_cast<unsigned char>(rng()));
    }
    d.resize(n);
    return d;
}

// Raw deflate of data[at, at + len) with up to 32 KB before it as dictionary.
Bytes Deflate(const Bytes& data, std::size_t at, std::size_t len, const Case& c) {
    z_stream z{};
    deflateInit2(&z, c.level, Z_DEFLATED, -MAX_WBITS, 8, c.strategy);
    const std::size_t hist = std::min<std::size_t>(at, 32768);
    if (hist) deflateSetDictionary(&z, data.data() + at - hist, static_cast<uInt>(hist));
    Bytes out(deflateBound(&z, len) + 16);
    z.next_in = const_cast<Bytef*>(data.data() + at);
    z.avail_in = static_cast<uInt>(len);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// zlib's reading of the stream into `buf` at `at` with the `hist` bytes
// before it as dictionary (by default all it can take); false when it
// refuses (wrong size included).
bool ZlibInflate(const Bytes& in, Bytes& buf, std::size_t at, std::size_t len, std::size_t hist = 32768) {
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    hist = std::min(hist, std::min<std::size_t>(at, 32768));
    if (hist) inflateSetDictionary(&z, buf.data() + at - hist, static_cast<uInt>(hist));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = buf.data() + at;
    z.avail_out = static_cast<uInt>(len);
    const int rc = inflate(&z, Z_FINISH);
    const bool ok = rc == Z_STREAM_END && z.avail_out == 0;
    inflateEnd(&z);
    return ok;
}

bool Fast(const Bytes& in, Bytes& buf, std::size_t at, std::size_t len) {
    return xof::FastInflate(in.data(), in.size(), buf.data() + at, len, std::min<std::size_t>(at, 32768));
}

const Case kCases[] = {
    {"fastest", 1, Z_DEFAULT_STRATEGY}, {"default", 6, Z_DEFAULT_STRATEGY}, {"best", 9, Z_DEFAULT_STRATEGY},
    {"fixed codes", 6, Z_FIXED},        {"huffman only", 6, Z_HUFFMAN_ONLY}, {"runs", 6, Z_RLE},
    {"stored", 0, Z_DEFAULT_STRATEGY},
};

// Binary mesh data: float positions on a grid, then triangle records
// (3, a, b, c as 32-bit integers), then runs repeating every 1 to 17 bytes
// for 3 to 258 bytes, so copies come from every short distance, overlapping
// and not, as short as the format allows and as long.
Bytes MeshRecords(std::mt19937& rng) {
    Bytes d;
    auto put = [&d](const void* p, std::size_t n) {
        d.insert(d.end(), static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + n);
    };
    for (int i = 0; i < 2000; ++i) {
        const float v[3] = {static_cast<float>(i % 100) * 0.01f, static_cast<float>(rng() % 7) * 0.5f,
                            static_cast<float>(i / 100) * 0.01f};
        put(v, sizeof v);
    }
    for (std::uint32_t f = 0; f < 2000; ++f) {
        const std::uint32_t r[4] = {3, f / 2, f / 2 + 1, f / 2 + 100};
        put(r, sizeof r);
    }
    for (int i = 0; i < 1000; ++i) {
        const std::size_t period = 1 + rng() % 17, length = 3 + rng() % 256;
        Bytes unit(period);
        for (unsigned char& c : unit) c = static_cast<unsigned char>(rng());
        for (std::size_t k = 0; k < period + length; ++k) d.push_back(unit[k % period]);
        d.push_back(static_cast<unsigned char>(rng()));
    }
    return d;
}

TEST(XofFastInflate, ReadsEveryKindOfBlockAgainstItsHistory) {
    std::mt19937 rng(7);
    const Bytes text = SampleData(200000, rng), mesh = MeshRecords(rng);
    for (const Bytes* data : {&text, &mesh}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (data == &mesh ? ", mesh data" : ", text"));
            Bytes buf(data->size());
            // Blocks of every size the format allows, from the first (no
            // history) on, then with a whole window behind them.
            std::size_t at = 0;
            for (std::size_t len : {1u, 7u, 300u, 32768u, 12345u, 32768u, 32768u, 32768u, 20000u}) {
                len = std::min(len, data->size() - at);
                const Bytes in = Deflate(*data, at, len, c);
                std::memcpy(buf.data(), data->data(), at);
                ASSERT_TRUE(Fast(in, buf, at, len)) << "block at " << at;
                ASSERT_EQ(0, std::memcmp(buf.data() + at, data->data() + at, len)) << "block at " << at;
                at += len;
            }
        }
    }
}

TEST(XofFastInflate, DamagedStreamsAreReadAsZlibReadsThemOrRefused) {
    std::mt19937 rng(11);
    const Bytes data = SampleData(100000, rng);
    const std::size_t at = 40000, len = 32768;
    int refused = 0, accepted = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes good = Deflate(data, at, len, c);
        for (int trial = 0; trial < 400; ++trial) {
            Bytes in = good;
            switch (trial % 4) {
                case 0: in[rng() % in.size()] ^= static_cast<unsigned char>(1u << (rng() % 8)); break;
                case 1: in[rng() % std::min<std::size_t>(in.size(), 200)] = static_cast<unsigned char>(rng()); break;
                case 2: in.resize(rng() % in.size()); break;
                default: for (int k = 0; k < 3; ++k) in[rng() % in.size()] = static_cast<unsigned char>(rng());
            }
            // The declared size is sometimes off by one either way.
            const std::size_t want = trial % 7 == 0 ? len - 1 : trial % 11 == 0 ? len + 1 : len;
            Bytes fast(data.begin(), data.begin() + at + len + 1), slow = fast;
            const bool fastOk = Fast(in, fast, at, want);
            const bool zlibOk = ZlibInflate(in, slow, at, want);
            if (!fastOk) {
                ++refused;
                continue;
            }
            ++accepted;
            ASSERT_TRUE(zlibOk) << "trial " << trial;
            ASSERT_EQ(0, std::memcmp(fast.data() + at, slow.data() + at, want)) << "trial " << trial;
        }
    }
    // Both outcomes were exercised.
    EXPECT_GT(refused, 100);
    EXPECT_GT(accepted, 10);
}

TEST(XofFastInflate, ReferencesReachNoFurtherThanTheHistory) {
    // Random bytes and then the same again: the block is one reference
    // 1000 bytes back, to the very first byte of its history.
    std::mt19937 rng(3);
    Bytes data(2000);
    for (std::size_t i = 0; i < 1000; ++i) data[i] = data[i + 1000] = static_cast<unsigned char>(rng());
    const Bytes in = Deflate(data, 1000, 1000, kCases[1]);
    ASSERT_LT(in.size(), 100u);
    // Accepted exactly when zlib, given the same history, accepts it.
    int refused = 0;
    for (std::size_t history : {1000u, 999u, 998u, 990u, 0u}) {
        Bytes buf(data.begin(), data.begin() + 1000);
        buf.resize(2000);
        Bytes zbuf = buf;
        const bool ok = xof::FastInflate(in.data(), in.size(), buf.data() + 1000, 1000, history);
        EXPECT_EQ(ok, ZlibInflate(in, zbuf, 1000, 1000, history)) << history;
        if (ok) {
            EXPECT_EQ(buf, data) << history;
        }
        refused += !ok;
    }
    EXPECT_GE(refused, 2);
}

}  // namespace
