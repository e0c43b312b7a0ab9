// Binary face and normal lists are read in bulk from the reader's window;
// they must read exactly as the same mesh in text, which is read value by
// value, including where a list crosses from one window to the next.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "XofTestUtil.h"
#include "engine/xof/BinaryTokenizer.h"

namespace {

// Triangles mostly, with quads and faces of more corners than the bulk
// reader takes at once; vertices and normals chosen so every index differs.
struct FaceSet {
    std::uint32_t vertices = 100, normals = 50;
    std::vector<std::vector<std::uint32_t>> faces;
    explicit FaceSet(std::uint32_t count) {
        for (std::uint32_t f = 0; f < count; ++f) {
            const std::uint32_t k = f % 1000 == 999 ? 70 : f % 7 == 0 ? 4 : 3;
            std::vector<std::uint32_t> face;
            for (std::uint32_t j = 0; j < k; ++j) face.push_back((f * 7 + j) % vertices);
            faces.push_back(face);
        }
    }
    std::uint32_t NormalOf(std::size_t f, std::size_t j) const { return static_cast<std::uint32_t>((f + j) % normals); }
};

std::string AsText(const FaceSet& s) {
    std::string t = "xof 0302txt 0032\nMesh {\n" + std::to_string(s.vertices) + ";\n";
    for (std::uint32_t v = 0; v < s.vertices; ++v) t += std::to_string(v) + ";0;0;" + (v + 1 < s.vertices ? "," : ";");
    t += std::to_string(s.faces.size()) + ";\n";
    auto list = [&](bool normals) {
        for (std::size_t f = 0; f < s.faces.size(); ++f) {
            t += std::to_string(s.faces[f].size()) + ";";
            for (std::size_t j = 0; j < s.faces[f].size(); ++j)
                t += std::to_string(normals ? s.NormalOf(f, j) : s.faces[f][j]) + (j + 1 < s.faces[f].size() ? "," : ";");
            t += f + 1 < s.faces.size() ? ",\n" : ";\n";
        }
    };
    list(false);
    t += "MeshNormals {\n" + std::to_string(s.normals) + ";\n";
    for (std::uint32_t n = 0; n < s.normals; ++n) t += "0;0;1;" + std::string(n + 1 < s.normals ? "," : ";");
    t += std::to_string(s.faces.size()) + ";\n";
    list(true);
    t += "}\nMeshMaterialList {\n3;\n" + std::to_string(s.faces.size()) + ";\n";
    for (std::size_t f = 0; f < s.faces.size(); ++f) t += std::to_string(f % 3) + (f + 1 < s.faces.size() ? "," : ";;\n");
    for (int m = 0; m < 3; ++m) t += "Material {1;1;1;1;;1;0;0;0;;0;0;0;;}\n";
    return t + "}\n}\n";
}

struct Bin {
    std::string b = "xof 0302bin 0032";
    Bin& Tok(std::uint16_t t) { b.append(reinterpret_cast<const char*>(&t), 2); return *this; }
    Bin& U32(std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); return *this; }
    Bin& F32(float v) { b.append(reinterpret_cast<const char*>(&v), 4); return *this; }
    Bin& Name(const std::string& s) { Tok(xof::token::kName).U32(static_cast<std::uint32_t>(s.size())); b += s; return *this; }
};

// `badFace` >= 0 puts vertex index 100 (one past the last) into that face,
// `badNormal` >= 0 normal index 50 into that normal face; `badMaterial` >= 0
// gives that face material 3 (of 3).
std::string AsBinary(const FaceSet& s, long badFace = -1, long badMaterial = -1, long badNormal = -1) {
    Bin b;
    b.Name("Mesh").Tok(xof::token::kOpenBrace).Tok(xof::token::kIntegerList).U32(1).U32(s.vertices);
    b.Tok(xof::token::kFloatList).U32(3 * s.vertices);
    for (std::uint32_t v = 0; v < s.vertices; ++v) b.F32(static_cast<float>(v)).F32(0).F32(0);
    auto list = [&](bool normals) {
        std::uint32_t ints = 1;
        for (const auto& face : s.faces) ints += 1 + static_cast<std::uint32_t>(face.size());
        b.Tok(xof::token::kIntegerList).U32(ints).U32(static_cast<std::uint32_t>(s.faces.size()));
        for (std::size_t f = 0; f < s.faces.size(); ++f) {
            b.U32(static_cast<std::uint32_t>(s.faces[f].size()));
            for (std::size_t j = 0; j < s.faces[f].size(); ++j)
                b.U32(normals ? (static_cast<long>(f) == badNormal && j == 2 ? s.normals : s.NormalOf(f, j))
                              : static_cast<long>(f) == badFace && j == 1 ? s.vertices : s.faces[f][j]);
        }
    };
    list(false);
    b.Name("MeshNormals").Tok(xof::token::kOpenBrace).Tok(xof::token::kIntegerList).U32(1).U32(s.normals);
    b.Tok(xof::token::kFloatList).U32(3 * s.normals);
    for (std::uint32_t n = 0; n < s.normals; ++n) b.F32(0).F32(0).F32(1);
    list(true);
    b.Tok(xof::token::kCloseBrace).Name("MeshMaterialList").Tok(xof::token::kOpenBrace);
    b.Tok(xof::token::kIntegerList).U32(2 + static_cast<std::uint32_t>(s.faces.size())).U32(3);
    b.U32(static_cast<std::uint32_t>(s.faces.size()));
    for (std::size_t f = 0; f < s.faces.size(); ++f) b.U32(static_cast<long>(f) == badMaterial ? 3 : f % 3);
    for (int m = 0; m < 3; ++m) {
        b.Name("Material").Tok(xof::token::kOpenBrace).Tok(xof::token::kFloatList).U32(11);
        for (float v : {1.f, 1.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f}) b.F32(v);
        b.Tok(xof::token::kCloseBrace);
    }
    b.Tok(xof::token::kCloseBrace).Tok(xof::token::kCloseBrace);
    return b.b;
}

void ReadFromDisk(const std::string& bytes, const char* name, xof::XofDocument& doc) {
    const std::string path = xoftest::TempPath(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    xof::ReadXofFile(path, doc);
    std::remove(path.c_str());
}

TEST(XofBinaryFaces, ReadAsTheSameMeshInTextAcrossWindows) {
    // Over 2 MB of face lists: the file reader's window of 1 MB splits them.
    const FaceSet set(120000);
    const std::string binary = AsBinary(set);
    ASSERT_GT(binary.size(), 2u << 20);
    xof::XofDocument text, fromMemory, fromDisk;
    xoftest::Parse(AsText(set), text);
    xoftest::Parse(binary, fromMemory);
    ReadFromDisk(binary, "binary_faces.x", fromDisk);
    for (const xof::XofDocument* doc : {&fromMemory, &fromDisk}) {
        ASSERT_EQ(doc->meshes.size(), 1u);
        const MeshData& want = text.meshes[0].geometry;
        const MeshData& got = doc->meshes[0].geometry;
        EXPECT_EQ(got.faceStart, want.faceStart);
        EXPECT_EQ(got.cornerVertex, want.cornerVertex);
        EXPECT_EQ(got.cornerNormal, want.cornerNormal);
        EXPECT_EQ(got.faceMaterial, want.faceMaterial);
        EXPECT_EQ(doc->meshes[0].triangles, text.meshes[0].triangles);
    }
}

TEST(XofBinaryFaces, BadIndexNamesItsFaceWhereverItLies) {
    const FaceSet set(120000);
    // A triangle, a quad and the long face, in the first and a later window.
    for (long face : {1L, 7L, 999L, 100001L}) {
        const std::string message = xoftest::ParseError(AsBinary(set, face));
        EXPECT_NE(message.find("face " + std::to_string(face) + " uses vertex 100 "), std::string::npos) << message;
    }
    for (long face : {2L, 100002L}) {
        const std::string message = xoftest::ParseError(AsBinary(set, -1, -1, face));
        EXPECT_NE(message.find("normal index 50 out of range (50 normals)"), std::string::npos) << message;
    }
    // Material indices are read in bulk too: a bad one, early or late, is
    // named as the value-by-value reading names it.
    for (long face : {0L, 5L, 119999L}) {
        const std::string message = xoftest::ParseError(AsBinary(set, -1, face));
        EXPECT_NE(message.find("material index 3 out of range (3 materials)"), std::string::npos) << message;
    }
}

}  // namespace
