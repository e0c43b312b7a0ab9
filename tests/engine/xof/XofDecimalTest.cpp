// The text reader's quick number paths must give the very value the general
// readers give, leave every other spelling to them, and read no further than
// the bytes their callers guarantee (checked by the sanitizer builds: the
// text sits in a buffer of exactly that size).
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/xof/Tokenizer.h"

namespace {

// The text and a ';' after it in a buffer of exactly the bytes the reader
// guarantees from where it starts (more when the text is longer).
struct Padded {
    explicit Padded(const std::string& text, std::size_t guaranteed = 32)
        : storage(std::max(text.size() + 1, guaranteed), ';') {
        std::memcpy(storage.data(), text.data(), text.size());
        storage.shrink_to_fit();
        bytes = std::string_view(storage.data(), storage.size());
    }
    std::vector<char> storage;
    std::string_view bytes;
};

float Reference(const std::string& text) {
    float v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// False when the quick path leaves the text to the general reader.
bool ExpectSameAsGeneral(const std::string& text) {
    Padded in(text);
    const char* p = in.bytes.data();
    float quick = 0;
    if (!xof::detail::ReadPlainDecimal(p, quick)) return false;
    const float want = Reference(text);
    std::uint32_t a, b;
    std::memcpy(&a, &quick, 4);
    std::memcpy(&b, &want, 4);
    EXPECT_EQ(a, b) << text;
    EXPECT_EQ(p, in.bytes.data() + text.size()) << text;
    return true;
}

TEST(XofDecimal, AgreesBitForBitWithTheGeneralReader) {
    for (const char* text : {"0", "-0", "1", "-1.5", "0.015497516", "0.049999997", "3.4028234", "123456789012345",
                             "16777217", "16777219", "0.1", "2.", "-0.000000000000001", "9.99999999999999"})
        ExpectSameAsGeneral(text);
    std::mt19937_64 rng(7);
    char buf[64];
    int tried = 0, quick = 0;
    for (int i = 0; i < 300000; ++i) {
        // Shortest spellings of random floats, as writers print them, and
        // random digit strings, which land near halfway points too.
        float f;
        const std::uint32_t bits = static_cast<std::uint32_t>(rng()) & 0x7FFFFFFFu;
        std::memcpy(&f, &bits, 4);
        if (f < 1e-6f || f > 1e9f) continue;
        auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
        quick += ExpectSameAsGeneral(std::string(buf, r.ptr));
        ++tried;
        std::snprintf(buf, sizeof buf, "%llu.%0*llu", static_cast<unsigned long long>(rng() % 100000000),
                      static_cast<int>(rng() % 8), static_cast<unsigned long long>(rng() % 10000000));
        quick += ExpectSameAsGeneral(buf);
        ++tried;
    }
    // Nearly all of them take the quick path, so the comparison means something.
    EXPECT_GT(quick, tried * 9 / 10);
}

TEST(XofDecimal, LeavesOtherSpellingsToTheGeneralReader) {
    for (const char* text : {"+1", ".5", "-.5", "1e5", "1.5E-3", "1.#INF00", "-1.#IND00", "nan", "inf", "-",
                             "1.2.3", "1234567890123456", "0.12345678901234567", "0x10"}) {
        Padded in(text);
        const char* p = in.bytes.data();
        float v = 0;
        const bool quick = xof::detail::ReadPlainDecimal(p, v);
        // "0x10" reads as 0 up to the 'x' either way; the rest are refused.
        if (std::string(text) == "0x10") {
            EXPECT_TRUE(quick);
            EXPECT_EQ(p, in.bytes.data() + 1);
        } else {
            EXPECT_FALSE(quick) << text;
            EXPECT_EQ(p, in.bytes.data()) << text;
        }
    }
}

// The integers of face lists and counts: up to nine digits, not followed by
// a digit or '.', with the 16 bytes after them the tokenizer guarantees.
TEST(XofDecimal, PlainIntegersReadAsTheirDigitsSay) {
    std::mt19937_64 rng(11);
    const std::string followers[] = {";", ",", " ", "\n", ".", "0", "x", "#", ";;;;;;;;;;;;;;;;;;"};
    for (int i = 0; i < 200000; ++i) {
        const int length = static_cast<int>(rng() % 12);
        std::string digits;
        for (int k = 0; k < length; ++k) digits += static_cast<char>('0' + rng() % 10);
        const std::string& after = followers[rng() % std::size(followers)];
        const std::string text = digits + after;
        Padded in(text, 16);
        const char* p = in.bytes.data();
        std::uint32_t v = 0;
        const bool quick = xof::detail::ReadPlainUInt(p, v);
        // The follower may be a digit too; the buffer's padding follows the text.
        const std::size_t run = std::min(text.find_first_not_of("0123456789"), text.size());
        const bool plain = run >= 1 && run <= 9 && (run == text.size() || text[run] != '.');
        ASSERT_EQ(quick, plain) << text;
        if (!quick) {
            EXPECT_EQ(p, in.bytes.data()) << text;
            continue;
        }
        EXPECT_EQ(v, std::stoul(text.substr(0, run))) << text;
        EXPECT_EQ(p, in.bytes.data() + run) << text;
    }
}

}  // namespace
