// Reading the numbers of large text lists ahead on a second thread must
// change nothing the reader returns: the values, where reading goes on after
// them, and the messages of faults, for every form of number and filler the
// text encoding allows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "XofTestUtil.h"
#include "engine/xof/Parser.h"
#include "engine/xof/Source.h"
#include "engine/xof/Tokenizer.h"

namespace {

const char kHeader[] = "xof 0302txt 0032\n";

// A number in one of the forms exporters write, now and then with a comment
// or an odd separator after it.
std::string Number(std::mt19937& rng, bool whole) {
    static const char* kOdd[] = {"1.5e-3", "+2.25", "-0", ".5", "0.123456789012345678", "1.#IND00", "7E2", "nan"};
    static const char* kSeparators[] = {";", ",", " ", ";\r\n", ",\n", "\t;"};
    std::string s;
    const unsigned r = rng() % 1000;
    if (whole) s = r == 0 ? "0000000011" : std::to_string(rng() % 12);
    else if (r < 8) s = kOdd[r];
    else s = std::to_string(static_cast<int>(rng() % 2000) - 1000) + "." + std::to_string(rng() % 100000);
    s += kSeparators[rng() % 6];
    if (rng() % 3000 == 0) s += rng() % 2 ? "# a comment, 1.0; 2\n" : "// 3; 4;\n";
    return s;
}

// A mesh of n vertices (most faces triangles, some quads) with normals,
// texture coordinates and a material list, every number a Number().
std::string MeshBody(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s = "Mesh Grid {\n" + std::to_string(n) + ";\n";
    for (int i = 0; i < 3 * n; ++i) s += Number(rng, false) + (i % 3 == 2 ? "\n" : "");
    const int faces = n;
    s += std::to_string(faces) + ";\n";
    std::string normalFaces;
    for (int f = 0; f < faces; ++f) {
        const int k = f % 5 == 0 ? 4 : 3;
        s += std::to_string(k) + ";";
        normalFaces += std::to_string(k) + ";";
        for (int c = 0; c < k; ++c) {
            const std::string v = std::to_string(rng() % static_cast<unsigned>(n));
            s += v + (c + 1 < k ? "," : ";,\n");
            normalFaces += Number(rng, true);
        }
        normalFaces += "\n";
    }
    s += "MeshNormals {\n12;\n";
    for (int i = 0; i < 36; ++i) s += Number(rng, false);
    s += std::to_string(faces) + ";\n" + normalFaces + "}\n";
    s += "MeshTextureCoords {\n" + std::to_string(n) + ";\n";
    for (int i = 0; i < 2 * n; ++i) s += Number(rng, false);
    s += "}\nMeshMaterialList {\n2;\n" + std::to_string(faces) + ";\n";
    for (int f = 0; f < faces; ++f) s += std::to_string(rng() % 2) + (f + 1 < faces ? ",\n" : ";;\n");
    s += "Material { 1;0;0;1;; 5; 1;1;1;; 0;0;0;; }\nMaterial { 0;1;0;1;; 5; 1;1;1;; 0;0;0;; }\n}\n}\n";
    return s;
}

// The text after the header, read from memory with or without reading ahead.
std::string ReadBody(const std::string& body, bool readAhead, xof::XofDocument& doc) {
    try {
        xof::Cursor cursor(body.data(), body.size());
        xof::TextTokenizer tokens(cursor, readAhead);
        xof::ParseDataObjects(tokens, doc);
    } catch (const xof::XofFailure& f) {
        return f.message;
    }
    return "";
}

template <class T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

void ExpectSameDocument(const xof::XofDocument& a, const xof::XofDocument& b) {
    ASSERT_EQ(a.meshes.size(), b.meshes.size());
    for (std::size_t i = 0; i < a.meshes.size(); ++i) {
        const MeshData& x = a.meshes[i].geometry;
        const MeshData& y = b.meshes[i].geometry;
        EXPECT_TRUE(SameBytes(x.positions, y.positions));
        EXPECT_TRUE(SameBytes(x.normals, y.normals));
        EXPECT_TRUE(SameBytes(x.texcoords, y.texcoords));
        EXPECT_EQ(x.faceStart, y.faceStart);
        EXPECT_EQ(x.cornerVertex, y.cornerVertex);
        EXPECT_EQ(x.cornerNormal, y.cornerNormal);
        EXPECT_EQ(x.faceMaterial, y.faceMaterial);
        EXPECT_EQ(a.meshes[i].triangles, b.meshes[i].triangles);
        EXPECT_EQ(a.meshes[i].materials.size(), b.meshes[i].materials.size());
    }
    EXPECT_EQ(a.warnings, b.warnings);
}

TEST(XofReadAhead, ReadsEveryFormOfNumberAsTheSingleThreadDoes) {
    const std::string body = MeshBody(30000, 5);
    xof::XofDocument ahead, alone;
    ASSERT_EQ(ReadBody(body, true, ahead), "");
    ASSERT_EQ(ReadBody(body, false, alone), "");
    ASSERT_EQ(alone.meshes.size(), 1u);
    ASSERT_EQ(alone.meshes[0].geometry.positions.size(), 30000u);
    ExpectSameDocument(ahead, alone);
}

// Faults early and late in the lists (read by the caller's thread or the
// second one): the same message (and line) as without reading ahead.
TEST(XofReadAhead, FaultsReadAsTheSingleThreadReadsThem) {
    const std::string body = MeshBody(30000, 9);
    const std::size_t faces = body.find("30000;\n", body.find("30000;\n") + 1);
    const std::size_t normals = body.find("MeshNormals");
    const std::size_t texcoords = body.find("MeshTextureCoords");
    const struct {
        const char* name;
        std::size_t at;       // where the fault goes (or the text ends)
        const char* replace;  // written over the byte at `at`; null: cut there
    } kCases[] = {
        {"letter early among the vertices", body.find("30000;\n") + 1500, "x"},
        {"letter among the vertices", faces - 5000, "x"},
        {"vertex index out of range", normals - 3000, "9999999"},
        {"corner count of a normal face", body.rfind("\n3;", texcoords - 2500) + 1, "4"},
        {"cut off in the texture coordinates", texcoords + 200000, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string bad = body.substr(0, c.at);
        if (c.replace) bad += c.replace + body.substr(c.at + 1);
        xof::XofDocument ahead, alone;
        const std::string want = ReadBody(bad, false, alone);
        ASSERT_NE(want, "");
        EXPECT_EQ(ReadBody(bad, true, ahead), want);
    }
}

// From disk the text is read in pieces: reading ahead works within each and
// must wait for the thread before a piece is replaced.
TEST(XofReadAhead, LargeFileReadInPiecesMatchesTheSingleThread) {
    const std::string body = MeshBody(150000, 13);
    ASSERT_GT(body.size(), 5u << 20);
    const std::string path = xoftest::TempPath("read_ahead.x");
    {
        std::ofstream(path, std::ios::binary) << kHeader << body;
    }
    xof::XofDocument fromFile, alone;
    xof::ReadXofFile(path, fromFile);
    ASSERT_EQ(ReadBody(body, false, alone), "");
    ExpectSameDocument(fromFile, alone);

    // A fault near the end: the reader stops there, with no thread left
    // behind (the tokenizer waits for it as it goes).
    std::string bad = body;
    bad[bad.size() * 9 / 10] = '@';
    {
        std::ofstream(path, std::ios::binary) << kHeader << bad;
    }
    xof::XofDocument failed;
    std::string message;
    try {
        xof::ReadXofFile(path, failed);
    } catch (const xof::XofFailure& f) {
        message = f.message;
    }
    xof::XofDocument reference;
    const std::string want = ReadBody(bad, false, reference);
    ASSERT_NE(want, "");
    // The file's messages count the header's line too.
    EXPECT_EQ(message.substr(0, 5), "line ");
    EXPECT_EQ(std::stoul(message.substr(5)), std::stoul(want.substr(5)) + 1);
    EXPECT_EQ(message.substr(message.find(':')), want.substr(want.find(':')));
    std::remove(path.c_str());
}

}  // namespace
