// Hostile input: every case must fail cleanly, quickly and without large
// allocations, with a message that says where.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstring>

#include "XofTestUtil.h"
#include "engine/xof/BinaryTokenizer.h"
#include "engine/xof/Mszip.h"

namespace {

std::string Text(const std::string& body) { return "xof 0302txt 0032\n" + body; }

// Each value is appended in the host's byte order, so the bytes are little-endian only on a
// little-endian host.
struct Bin {
    std::string b = "xof 0302bin 0032";
    Bin& Tok(std::uint16_t t) { b.append(reinterpret_cast<const char*>(&t), 2); return *this; }
    Bin& U32(std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); return *this; }
    Bin& Raw(const std::string& s) { b += s; return *this; }
    // A name is written as its token, a 32-bit length, then the raw characters with no terminator.
    Bin& Name(const std::string& s) { Tok(xof::token::kName).U32(static_cast<std::uint32_t>(s.size())); b += s; return *this; }
};

std::string Le32(std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Le16(std::uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }

// A compressed file from hand-made blocks.
std::string Zip(std::uint32_t declaredTotal, const std::string& blocks) {
    // Callers pass the 16 header bytes plus the inflated size as the total, for example 20 for one
    // 4-byte block.
    return "xof 0302tzip0032" + Le32(declaredTotal) + blocks;
}
std::string Block(std::uint16_t inflated, const std::string& deflate, const char* sig = "CK") {
    // The second field counts the deflate bytes plus the 2 signature bytes; Stored("x") is 6
    // bytes, so it holds 8.
    return Le16(inflated) + Le16(static_cast<std::uint16_t>(deflate.size() + 2)) + sig + deflate;
}
// Stored (uncompressed) deflate block holding `data`.
std::string Stored(const std::string& data) {
    std::uint16_t n = static_cast<std::uint16_t>(data.size());
    // A deflate stored block: a first byte with the final bit set and type 0, then LEN and its
    // ones' complement NLEN. Both are 16-bit, so the data must be under 65536 bytes.
    return std::string(1, '\x01') + Le16(n) + Le16(static_cast<std::uint16_t>(~n)) + data;
}

// Only the counts change; the body always holds three vertices and one triangle, so a large count
// runs out of data instead of being backed by it.
std::string MeshWithCounts(const char* verts, const char* faces) {
    return Text(std::string("Mesh {") + verts + "; 0;0;0;, 1;0;0;, 0;1;0;; " + faces + "; 3;0,1,2;; }");
}

// The braces stay balanced, so only the depth of nesting can cause the failure.
std::string Nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "Frame{";
    for (int i = 0; i < depth; ++i) s += "}";
    return Text(s);
}

TEST(XofAdversarial, EveryHostileInputFailsCleanly) {
    const std::string triangle = "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; ";
    const std::string bigName(2000, 'n');
    const std::string hugeName(1 << 20, 'n');
    std::string bomb;  // one stored block of zeros, declared as a huge file
    {
        std::string zeros(32768, '0');
        // Only 32 KB of '0' characters are stored, but the header declares almost 4 GB, so a
        // reader that trusted the total would try to reserve it up front.
        bomb = Zip(0xFFFFFFF0u, Block(32768, Stored(zeros)));
    }
    const struct {
        const char* name;
        std::string bytes;
        // Each message need only contain this fragment; the loop checks where the message points
        // separately.
        const char* expect;  // part of the message
    } kCases[] = {
        {"vertex count 2^30 with little data", MeshWithCounts("1073741824", "1"), "line 2"},
        {"face count 2^30 with little data", MeshWithCounts("3", "1073741824"), "line 2"},
        {"negative count", MeshWithCounts("-3", "1"), "negative"},
        {"20-digit count", MeshWithCounts("18446744073709551616", "1"), "too large"},
        {"face index equal to the vertex count", Text("Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,3;; }"), "uses vertex 3"},
        {"face index above the vertex count", Text("Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,99;; }"), "uses vertex 99"},
        {"normal face count disagrees", Text(triangle + "MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;, 3;0,0,0;; } }"), "MeshNormals lists 2"},
        {"normal corner count disagrees", Text(triangle + "MeshNormals { 1; 0;0;1;; 1; 4;0,0,0,0;; } }"), "corners"},
        {"normal index out of range", Text(triangle + "MeshNormals { 1; 0;0;1;; 1; 3;0,0,1;; } }"), "normal index 1"},
        {"texture coordinate count disagrees", Text(triangle + "MeshTextureCoords { 2; 0;0;, 1;1;; } }"), "2 texture coordinates"},
        {"colour count above vertices", Text(triangle + "MeshVertexColors { 4; 0;1;1;1;1;; } }"), "4 vertex colours"},
        {"colour vertex out of range", Text(triangle + "MeshVertexColors { 1; 7;1;1;1;1;; } }"), "vertex 7"},
        {"material list longer than the faces", Text(triangle + "MeshMaterialList { 1; 2; 0,0;; Material {1;1;1;1;;0;0;0;0;;0;0;0;;} } }"), "for 2 faces"},
        {"material index out of range", Text(triangle + "MeshMaterialList { 1; 1; 3;; Material {1;1;1;1;;0;0;0;0;;0;0;0;;} } }"), "material index 3"},
        {"material index past the materials given", Text(triangle + "MeshMaterialList { 2; 1; 1;; Material {1;1;1;1;;0;0;0;0;;0;0;0;;} } }"), "holds 1 materials"},
        {"name of 2,000 characters", Text("Frame " + bigName + " { }"), "name longer"},
        {"name of 1 MB", Text("Frame " + hugeName + " { }"), "name longer"},
        {"unterminated string", Text(triangle + "MeshMaterialList { 1; 1; 0;; Material {1;1;1;1;;0;0;0;0;;0;0;0;; TextureFilename { \"abc } } } }"), "unterminated string"},
        {"comment to the end of the file", Text("Frame A { // no end"), "end of file"},
        {"100,000 nested frames", Nested(100000), "nested deeper"},
        {"unbalanced braces: missing close", Text("Frame A { Frame B { }"), "end of file"},
        {"unbalanced braces: extra close", Text("Frame A { } }"), "line 2"},
        {"short header", std::string("xof 0302"), "shorter than"},
        {"wrong signature", std::string("xaf 0302txt 0032"), "not an X file"},
        {"unknown encoding", std::string("xof 0302zip 0032"), "unknown encoding"},
        {"unknown float size", std::string("xof 0302txt 0016"), "unknown float size"},
        {"binary name length 0xFFFFFFFF", Bin().Tok(xof::token::kName).U32(0xFFFFFFFFu).b, "runs past the end"},
        {"binary string length 0xFFFFFFFF",
         Bin().Name("Material").Tok(xof::token::kOpenBrace).Tok(xof::token::kFloatList).U32(11).Raw(std::string(44, '\0'))
             .Name("TextureFilename").Tok(xof::token::kOpenBrace).Tok(xof::token::kString).U32(0xFFFFFFFFu).b,
         "runs past the end"},
        {"binary token cut off", Bin().Name("Mesh").b + "\x0a", "token cut off"},
        {"binary list count overflows", Bin().Name("Mesh").Tok(xof::token::kOpenBrace).Tok(xof::token::kIntegerList).U32(0xFFFFFFFFu).b, "runs past the end"},
        {"binary list runs past the end", Bin().Name("Mesh").Tok(xof::token::kOpenBrace).Tok(xof::token::kFloatList).U32(100).U32(0).b, "runs past the end"},
        {"binary unknown token", Bin().Tok(77).b, "unexpected token 77"},
        {"64-bit float size with 32-bit data",
         [] {
             // The header declares 64-bit floats, but the float list of 9 carries nine 4-byte
             // words: 36 bytes against the 72 that nine 8-byte floats need.
             Bin b;
             b.b = "xof 0302bin 0064";
             b.Name("Mesh").Tok(xof::token::kOpenBrace).Tok(xof::token::kIntegerList).U32(1).U32(3);
             b.Tok(xof::token::kFloatList).U32(9);
             for (int i = 0; i < 9; ++i) b.U32(0);
             b.Tok(xof::token::kIntegerList).U32(5).U32(1).U32(3).U32(0).U32(1).U32(2).Tok(xof::token::kCloseBrace);
             return b.b;
         }(),
         "offset"},
        {"MSZIP block larger than allowed", Zip(40000, Block(40000, Stored("x"))), "allowed"},
        {"MSZIP bad signature", Zip(20, Block(4, Stored("\nA{}"), "QQ")), "no CK signature"},
        {"MSZIP corrupt deflate", Zip(20, Block(4, "\x07\xff\xff\xff\xff")), "corrupt deflate"},
        {"MSZIP block inflating past 32 KB", Zip(16 + 40000, Block(32768, Stored(std::string(40000 % 65536, 'a')))), "inflates"},
        {"MSZIP block inflating past its size", Zip(16 + 100, Block(4, Stored(std::string(100, ' ')))), "past its declared size"},
        {"MSZIP compression bomb past the total cap", bomb, "limit"},
        {"MSZIP size field missing", std::string("xof 0302tzip0032\x01"), "size field"},
        {"MSZIP file ends before its declared size", Zip(16 + 40000, Block(4, Stored("\n   "))), "ends before"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        // Only the parse is timed; an empty message means the input was accepted.
        std::string message = xoftest::ParseError(c.bytes);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_NE(message, "") << "accepted";
        EXPECT_NE(message.find(c.expect), std::string::npos) << message;
        // The message must either begin with "line " (rfind at 0 is a prefix test) or name a byte
        // offset.
        EXPECT_TRUE(message.rfind("line ", 0) == 0 || message.find("offset") != std::string::npos) << message;
        // A second is far more than any of these inputs should take, so a case that walks a huge
        // count one element at a time would fail here.
        EXPECT_LT(seconds, 1.0);
    }
}

// The memory a hostile count asks for is never taken: the peak resident
// size must not grow by anything near what the counts demand (gigabytes).
TEST(XofAdversarial, HugeCountsAllocateNothingLarge) {
    // ru_maxrss is the peak resident size, so any large allocation made after `before` raises it
    // even if it is freed again.
    struct rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    for (const char* count : {"1073741824", "4294967295", "357913941"}) {
        // Each count is tried as the vertex count here, and as one face's corner count on the next
        // line.
        EXPECT_NE(xoftest::ParseError(MeshWithCounts(count, "1")), "");
        EXPECT_NE(xoftest::ParseError(Text(std::string("Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; ") + count + "; 0,1,2;; }")), "");
    }
    getrusage(RUSAGE_SELF, &after);
    // 64 * 1024 kilobytes is 64 MB, far below the gigabytes these counts would need.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);  // kilobytes
}

}  // namespace
