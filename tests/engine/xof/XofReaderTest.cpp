// The reader on its own: encodings, the dialects of real exporters, and the
// shape of the document it builds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include "XofTestUtil.h"
#include "engine/xof/BinaryTokenizer.h"
#include "engine/xof/Mszip.h"

using xoftest::Parse;
using xoftest::ParseError;

namespace {

// One triangle: three vertices, then one face of three corners 0,1,2. It is defined before any
// frame, so the `{Tri}` reference in the frame that follows names an object that has already been
// read.
const char kTriangleMesh[] =
    "Mesh Tri {\n"
    " 3;\n"
    " 0.0;0.0;0.0;,\n"
    " 1.0;0.0;0.0;,\n"
    " 0.0;1.0;0.0;;\n"
    " 1;\n"
    " 3;0,1,2;;\n"
    "}\n";

TEST(XofReader, ReadsTextMeshInFrameWithTransformAndReference) {
    // A top-level mesh, then a frame whose matrix puts the translation 5,6,7 in its thirteenth to
    // fifteenth values, and a nested frame that holds only a reference to the mesh.
    std::string file = std::string("xof 0303txt 0032\n") + kTriangleMesh +
                       "Frame Root {\n"
                       " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1;; }\n"
                       " Frame Child { {Tri} }\n"
                       "}\n";
    xof::XofDocument doc;
    Parse(file, doc);
    ASSERT_EQ(doc.meshes.size(), 1u);
    // Both the outer and the nested frame count, so frames[1] is Child, and its parent is 0, the
    // index of Root.
    ASSERT_EQ(doc.frames.size(), 2u);
    EXPECT_EQ(doc.header.minor, 3);
    EXPECT_EQ(doc.meshes[0].name, "Tri");
    EXPECT_EQ(doc.meshes[0].geometry.positions.size(), 3u);
    EXPECT_EQ(doc.meshes[0].geometry.FaceCount(), 1u);
    EXPECT_EQ(doc.frames[0].name, "Root");
    // The matrix keeps the order the values are written in, so the translation row lands at
    // indices 12 to 14.
    EXPECT_FLOAT_EQ(doc.frames[0].matrix[12], 5);
    EXPECT_FLOAT_EQ(doc.frames[0].matrix[14], 7);
    EXPECT_EQ(doc.frames[1].parent, 0);
    ASSERT_EQ(doc.frames[1].children.size(), 1u);
    // A reference child holds no name of its own: its index points into doc.references, where the
    // name "Tri" is kept.
    EXPECT_EQ(doc.frames[1].children[0].kind, xof::XofChild::Reference);
    EXPECT_EQ(doc.references[doc.frames[1].children[0].index], "Tri");
    // Only the mesh and Root are at the top level; Child sits inside Root.
    ASSERT_EQ(doc.top.size(), 2u);
    EXPECT_TRUE(doc.warnings.empty());
}

// Every row writes the same triangle mesh in another exporter's dialect.
TEST(XofReader, DialectsReadAsTheStandardForm) {
    const struct {
        const char* name;
        const char* body;
    } kCases[] = {
        {"commas for semicolons", "Mesh {3,0,0,0,,1,0,0,,0,1,0,,1,3,0,1,2,,}"},
        {"missing separators after arrays", "Mesh {3; 0;0;0; 1;0;0; 0;1;0; 1; 3;0,1,2; }"},
        {"doubled separators", "Mesh {3;; 0;0;0;;, 1;0;0;;, 0;1;0;;;; 1;; 3;0,1,2;;;; }"},
        {"hash and slash comments", "# c\nMesh // c {\n{3; // 3\n0;0;0;,1;0;0;, # x\n0;1;0;;\n1;3;0,1,2;;}"},
        {"CRLF line ends", "Mesh {\r\n3;\r\n0;0;0;,\r\n1;0;0;,\r\n0;1;0;;\r\n1;\r\n3;0,1,2;;\r\n}\r\n"},
        {"NaN and infinity spellings", "Mesh {3; -1.#IND00;0;0;, 1;1.#QNAN0;0;, 0;1;1.#INF00;; 1; 3;0,1,2;; }"},
        {"GUID after the brace", "Mesh M { <3D82AB44-62DA-11cf-AB39-0020AF71E433> 3;0;0;0;,1;0;0;,0;1;0;;1;3;0,1,2;;}"},
        {"exponents and plus signs", "Mesh {3; 0e0;+0;0;, 1E0;0;0;, 0;10e-1;0;; 1; 3;0,1,2;; }"},
    };
    // Each body is read after a plain text header, and every dialect must give the same three
    // positions and the same corners.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        xof::XofDocument doc;
        Parse(std::string("xof 0302txt 0032\n") + c.body, doc);
        ASSERT_EQ(doc.meshes.size(), 1u);
        const MeshData& g = doc.meshes[0].geometry;
        ASSERT_EQ(g.positions.size(), 3u);
        EXPECT_FLOAT_EQ(g.positions[1].x, 1);
        EXPECT_FLOAT_EQ(g.positions[2].y, 1);
        // Only the NaN row puts a non-finite spelling in this slot, so for that row the exact 0.0f
        // check is the real test.
        EXPECT_EQ(g.positions[0].x, 0.0f);  // NaN spellings read as 0
        ASSERT_EQ(g.cornerVertex.size(), 3u);
        EXPECT_EQ(g.cornerVertex[2], 2u);
    }
}

// No spelling of a non-finite number gets past the reader: each reads as 0,
// whether the number is read on the fast path (plenty of text after it) or
// the slow one (near the end of the data).
TEST(XofReader, NonFiniteSpellingsReadAsZero) {
    const char* kSpellings[] = {"nan", "NaN", "-nan", "-nan(ind)", "inf", "-inf", "+inf", "infinity",
                                "-Infinity", "1.#QNAN0", "-1.#IND00", "1.#INF00", "-1.#INF"};
    // The padding puts a long comment after the last number. With it, the final matrix value is
    // followed by more than a hundred bytes of text; without it, that value ends the data.
    const std::string padding = "\n# " + std::string(100, '-') + "\n";
    for (const char* spelling : kSpellings) {
        for (bool nearEnd : {false, true}) {
            SCOPED_TRACE(std::string(spelling) + (nearEnd ? " near the end" : " with text after it"));
            const std::string s = spelling;
            // The spelling fills one value of each vertex, the normal's x, and the matrix's first
            // and last values. Reading it as 0 gives the rows (0,1,0), (1,0,1) and (1,1,0), which
            // is `expected`.
            std::string file = "xof 0302txt 0032\nMesh {3; " + s + ";1;" + s + ";, 1;" + s + ";1;, 1;1;" + s +
                               ";; 1; 3;0,1,2;; MeshNormals { 1; " + s + ";0;1;; 1; 3;0,0,0;; } }\n" +
                               "Frame F { FrameTransformMatrix { " + s + ",0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0," + s + ";; } }";
            if (!nearEnd) file += padding;
            xof::XofDocument doc;
            Parse(file, doc);
            ASSERT_EQ(doc.meshes.size(), 1u);
            const MeshData& g = doc.meshes[0].geometry;
            ASSERT_EQ(g.positions.size(), 3u);
            const float expected[9] = {0, 1, 0, 1, 0, 1, 1, 1, 0};
            // memcmp compares bits, so a spelling that read as -0.0f would fail here even though
            // it equals 0.0f as a float; "-nan" and "-inf" must come out as +0.
            EXPECT_EQ(0, std::memcmp(g.positions.data(), expected, sizeof expected));
            ASSERT_EQ(g.normals.size(), 1u);
            EXPECT_EQ(g.normals[0].x, 0.0f);
            EXPECT_EQ(g.normals[0].z, 1.0f);
            ASSERT_EQ(doc.frames.size(), 1u);
            // The first and last matrix values are the two places the spelling was put in the
            // frame.
            EXPECT_EQ(doc.frames[0].matrix[0], 0.0f);
            EXPECT_EQ(doc.frames[0].matrix[15], 0.0f);
        }
    }
}

// Binary floats carry any bit pattern: non-finite ones read as 0 as in text,
// and 64-bit values beyond the float range saturate as text overflow does.
TEST(XofReader, BinaryNonFiniteFloatsReadAsZero) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // Values 6 and 7 are finite doubles far beyond the float range; they check saturation, while
    // the last value checks that an ordinary value passes through.
    const double values[9] = {nan, 1, -inf, 1, inf, 1, 1e300, -1e300, 0.5};
    // Saturation clamps to the largest finite float, keeping the sign.
    const float expected[9] = {0, 1, 0, 1, 0, 1, 3.4028235e38f, -3.4028235e38f, 0.5f};
    for (int bits : {32, 64}) {
        SCOPED_TRACE(std::to_string(bits) + "-bit floats");
        // The last four header bytes choose the width of every float in the data, 32 or 64 bits.
        std::string b = bits == 32 ? "xof 0302bin 0032" : "xof 0302bin 0064";
        // Both helpers append the value's raw bytes in the host's byte order: a two-byte token
        // code and a four-byte count or value.
        auto tok = [&](std::uint16_t t) { b.append(reinterpret_cast<const char*>(&t), 2); };
        auto u32 = [&](std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
        // A name token is followed by its length and then its characters, with no terminator.
        tok(xof::token::kName), u32(4), b += "Mesh";
        tok(xof::token::kOpenBrace);
        // An integer list of one element carries the vertex count, 3.
        tok(xof::token::kIntegerList), u32(1), u32(3);
        // A float list token is followed by its element count, then by the values at the width the
        // header chose.
        tok(xof::token::kFloatList), u32(9);
        for (double v : values) {
            if (bits == 64) {
                b.append(reinterpret_cast<const char*>(&v), 8);
            } else {
                // Converting a finite double beyond the float range straight to float is not
                // defined in C++, so such values are written as an infinity instead.
                const float f = std::isfinite(v) && std::abs(v) > 3.4028235e38 ? static_cast<float>(inf) : static_cast<float>(v);
                b.append(reinterpret_cast<const char*>(&f), 4);
            }
        }
        // A list of five integers: the face count 1, the corner count 3, and the corners 0,1,2.
        tok(xof::token::kIntegerList), u32(5), u32(1), u32(3), u32(0), u32(1), u32(2);
        tok(xof::token::kCloseBrace);
        xof::XofDocument doc;
        Parse(b, doc);
        ASSERT_EQ(doc.meshes.size(), 1u);
        // The three positions are read as nine floats in a row, in the same order as `values`.
        const float* got = reinterpret_cast<const float*>(doc.meshes[0].geometry.positions.data());
        for (int i = 0; i < 9; ++i) {
            // 32-bit data cannot hold the large values: they went in as infinities.
            const float want = bits == 32 && (i == 6 || i == 7) ? 0.0f : expected[i];
            EXPECT_EQ(got[i], want) << "value " << i;
        }
    }
}

TEST(XofReader, MeshChildrenNormalsTexcoordsMaterialsColours) {
    // The file has a template the reader must pass over, a top-level material that is later
    // referenced by name, and a quad split into two triangles with every kind of mesh child.
    std::string file =
        "xof 0302txt 0064\n"
        "template Unused { <11111111-2222-3333-4444-555555555555> DWORD x; [...] }\n"
        "Material Shared { 0;1;0;1;; 3; 0;0;0;; 0;0;0;; }\n"
        "Mesh Quad {\n 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;\n 2; 3;0,1,2;, 3;0,2,3;;\n"
        " MeshNormals { 1; 0;0;-1;; 2; 3;0,0,0;, 3;0,0,0;; }\n"
        " MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0;1;; }\n"
        " MeshVertexColors { 1; 2; 1;0;0;1;; }\n"
        " MeshFaceWraps { 2; 0;0;, 1;1;; }\n"
        " VertexDuplicationIndices { 4; 4; 0,1,2,3; }\n"
        " MeshMaterialList { 2; 2; 0, 1;;\n"
        "  Material Red { 1;0;0;1;; 10; 1;1;1;; 0;0;0;; TEXTUREFILENAME { \"wood.ppm\"; } }\n"
        "  {Shared}\n"
        " }\n"
        "}\n";
    xof::XofDocument doc;
    Parse(file, doc);
    ASSERT_EQ(doc.meshes.size(), 1u);
    const xof::XofMesh& m = doc.meshes[0];
    // Two faces of three corners give two triangles.
    EXPECT_EQ(m.triangles, 2u);
    EXPECT_EQ(m.geometry.normals.size(), 1u);
    // Each of the 3 × 2 corners gets a normal index, all pointing at the one normal.
    EXPECT_EQ(m.geometry.cornerNormal.size(), 6u);
    ASSERT_EQ(m.geometry.texcoords.size(), 4u);
    EXPECT_FLOAT_EQ(m.geometry.texcoords[2].v, 1);
    // The colour list names only vertex 2, yet the array covers all four vertices. The given
    // colour 1;0;0;1 packs to 0xFFFF0000, and vertices that are not named stay 0xFFFFFFFF.
    ASSERT_EQ(m.geometry.vertexColors.size(), 4u);
    EXPECT_EQ(m.geometry.vertexColors[2], 0xFFFF0000u);
    EXPECT_EQ(m.geometry.vertexColors[0], 0xFFFFFFFFu);
    ASSERT_EQ(m.materials.size(), 2u);
    ASSERT_GE(m.materials[0].material, 0);
    // An inline material is stored once in doc.materials, and the mesh entry keeps its index
    // there. The `{Shared}` entry keeps only the name it refers to.
    const xof::XofMaterial& red = doc.materials[static_cast<std::size_t>(m.materials[0].material)];
    EXPECT_EQ(red.name, "Red");
    EXPECT_TRUE(red.hasTexture);
    EXPECT_EQ(red.texture, "wood.ppm");
    EXPECT_FLOAT_EQ(red.power, 10);
    EXPECT_EQ(m.materials[1].reference, "Shared");
    // The face indices "0, 1" of the material list pick the inline Red material and then Shared.
    EXPECT_EQ(m.geometry.faceMaterial, (std::vector<std::uint32_t>{0, 1}));
    // Only the unknown object warns; templates and understood objects do not.
    ASSERT_EQ(doc.warnings.size(), 1u);
    EXPECT_NE(doc.warnings[0].find("VertexDuplicationIndices"), std::string::npos);
}

TEST(XofReader, UnknownObjectsAnywhereAreSkippedWhateverTheyHold) {
    // Unknown objects appear at the top level, inside a frame and inside a mesh. One holds the
    // string "}{", which must not upset the brace matching.
    std::string file =
        "xof 0302txt 0032\n"
        "AnimationSet Walk { Animation { {Root} AnimationKey { 0; 1; 0; 4; 1,0,0,0;;; } } }\n"
        "QR_Light Lamp { \"Root\"; \"\"; 1; 1.00000; 0.00000; 0.00000;; 1; 1; 1;; 0.5; 10; }\n"
        "Frame Root { KeyValuePair { \"a\"; \"}{\"; } Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;;"
        " XSkinMeshHeader { 1; 2; 3; } DeclData { 1; 2,3,4,5;; 1; 7; } } }\n";
    xof::XofDocument doc;
    Parse(file, doc);
    EXPECT_EQ(doc.frames.size(), 1u);
    EXPECT_EQ(doc.meshes.size(), 1u);
    // Five warnings, one for each unknown object: AnimationSet, QR_Light, KeyValuePair,
    // XSkinMeshHeader and DeclData. The Animation and AnimationKey objects inside AnimationSet add
    // none of their own.
    EXPECT_EQ(doc.warnings.size(), 5u);
}

TEST(XofReader, BinaryWithSixtyFourBitFloatsAndSplitLists) {
    // Hand-encoded: Mesh { [3] [9 doubles] [1] [3 0 1 2] }, the counts in
    // lists of their own as some writers do.
    std::string b = "xof 0302bin 0064";
    auto tok = [&](std::uint16_t t) { b.append(reinterpret_cast<const char*>(&t), 2); };
    auto u32 = [&](std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    tok(xof::token::kName), u32(4), b += "Mesh";
    tok(xof::token::kOpenBrace);
    // The vertex count comes in a list of its own, apart from the floats.
    tok(xof::token::kIntegerList), u32(1), u32(3);
    tok(xof::token::kFloatList), u32(9);
    const double v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0.5};
    // The nine doubles are appended as raw bytes straight after the float list's count.
    b.append(reinterpret_cast<const char*>(v), sizeof v);
    // A lone semicolon token between the lists must not break the mesh apart.
    tok(xof::token::kSemicolon);
    // The face count comes as a single integer token, not as a list.
    tok(xof::token::kInteger), u32(1);
    // This list holds the corner count 3 and then the corners 0,1,2.
    tok(xof::token::kIntegerList), u32(4), u32(3), u32(0), u32(1), u32(2);
    tok(xof::token::kCloseBrace);
    xof::XofDocument doc;
    Parse(b, doc);
    EXPECT_EQ(doc.header.floatBits, 64);
    ASSERT_EQ(doc.meshes.size(), 1u);
    // The last double, 0.5, is the z of the third vertex.
    EXPECT_FLOAT_EQ(doc.meshes[0].geometry.positions[2].z, 0.5f);
    EXPECT_EQ(doc.meshes[0].geometry.cornerVertex, (std::vector<std::uint32_t>{0, 1, 2}));
}

// A compressed text file of many blocks whose later blocks copy from the
// earlier ones: the shared history must carry over from block to block.
TEST(XofReader, CompressedTextAcrossManyBlocks) {
    // The compressed header "xof 0302tzip0032" ends without a line break, so the body supplies
    // one.
    std::string body = "\n";
    const int n = 30000;
    body += "Mesh Big {\n" + std::to_string(n) + ";\n";
    // Every vertex line is "k;0;1;" with k from 0 to 6, so the text repeats itself and later data
    // can copy from much earlier data.
    for (int i = 0; i < n; ++i) body += std::to_string(i % 7) + ";0;1;" + (i + 1 < n ? ",\n" : ";\n");
    body += "1;\n3;0,1,2;;\n}\n";
    // More than five times 32768 bytes of text, so the compressed file runs to several blocks.
    ASSERT_GT(body.size(), 5u * 32768u);
    std::string file = xof::MszipCompress("xof 0302tzip0032", body);
    // A ratio this small is only reached if later blocks copy from the history of earlier ones.
    ASSERT_LT(file.size(), body.size() / 4);  // later blocks lean on earlier ones
    xof::XofDocument doc;
    Parse(file, doc);
    ASSERT_EQ(doc.meshes.size(), 1u);
    EXPECT_EQ(doc.meshes[0].geometry.positions.size(), static_cast<std::size_t>(n));
    // The last vertex has index 29999, and 29999 % 7 = 4, so its x must be 4.
    EXPECT_FLOAT_EQ(doc.meshes[0].geometry.positions[n - 1].x, static_cast<float>((n - 1) % 7));
    EXPECT_TRUE(doc.header.compressed);
}

TEST(XofReader, ErrorsNameTheLineOrOffset) {
    EXPECT_EQ(ParseError("xof 0302txt 0032\nMesh {\n3;\n0;0;0;,\n1;0;x;,\n"), "line 5: expected a number");
    // The length is passed because the bytes contain zeros: a 16-byte header, a two-byte token,
    // and the four-byte value 4, then nothing. Binary faults are named by their offset, not by a
    // line.
    std::string e = ParseError(std::string("xof 0302bin 0032\x01\x00\x04\x00\x00\x00", 22));
    // rfind(..., 0) == 0 holds only if the message starts with "offset ".
    EXPECT_EQ(e.rfind("offset ", 0), 0u) << e;
}

// Line numbers count every line break before the fault, however many
// pieces the file is read in, from memory and from disk alike. The lines
// are 16 bytes long, so that line breaks fall at the same place of every
// 16 bytes for thousands of lines in a row.
TEST(XofReader, ErrorsNameTheLineFarIntoALongFile) {
    const int n = 60000;  // about 1 MB of vertex lines
    std::string file = "xof 0302txt 0032\nMesh {\n" + std::to_string(n) + ";\n";
    for (int i = 0; i < n; ++i) {
        char line[32];
        // Every row, the faulty one included, is exactly 16 bytes: "0.250;", five digits (i %
        // 100000 stays under 60000), ";1;," and the line break.
        std::snprintf(line, sizeof line, i == n - 7 ? "0.250;00000;x;,\n" : "0.250;%05d;1;,\n", i % 100000);
        file += line;
    }
    const std::string want = "line " + std::to_string(3 + n - 7 + 1) + ": expected a number";
    EXPECT_EQ(ParseError(file), want);
    const std::string path = xoftest::TempPath("long_fault.x");
    {
        std::ofstream(path, std::ios::binary) << file;
    }
    xof::XofDocument doc;
    try {
        // Read from disk, the file arrives in pieces, yet the line count must be the same as when
        // the whole text is read from memory.
        xof::ReadXofFile(path, doc);
        // This line is reached only if reading the file did not throw.
        ADD_FAILURE() << "no failure";
    } catch (const xof::XofFailure& failure) {
        EXPECT_EQ(failure.message, want);
    }
    std::remove(path.c_str());
}

TEST(XofReader, FixturesFromDisk) {
    const struct {
        const char* file;
        xof::Encoding encoding;
        bool compressed;
        int floatBits;
        std::size_t meshes, frames, firstMeshVertices, warnings;
    } kCases[] = {
        {"crlf_comments.x", xof::Encoding::Text, false, 32, 1, 2, 4, 0},
        {"nested_frames.x", xof::Encoding::Text, false, 64, 2, 3, 3, 0},
        // Unknown objects (2), and a material list for fewer faces (1).
        {"dialects.x", xof::Encoding::Text, false, 32, 1, 2, 4, 3},
        {"binary_grid.x", xof::Encoding::Binary, false, 32, 1, 0, 9, 0},
        {"binary64_frame.x", xof::Encoding::Binary, false, 64, 1, 1, 4, 0},
        {"bzip_grid.x", xof::Encoding::Binary, true, 32, 1, 0, 9, 0},
        // 34 KB of compressed blocks that copy from earlier blocks.
        {"tzip_blocks.x", xof::Encoding::Text, true, 64, 1, 0, 1681, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        xof::XofDocument doc;
        // The fixture directory comes from the QUORREL_TEST_DATA macro.
        xof::ReadXofFile(std::string(QUORREL_TEST_DATA) + "/" + c.file, doc);
        EXPECT_EQ(doc.header.encoding, c.encoding);
        EXPECT_EQ(doc.header.compressed, c.compressed);
        EXPECT_EQ(doc.header.floatBits, c.floatBits);
        EXPECT_EQ(doc.meshes.size(), c.meshes);
        EXPECT_EQ(doc.frames.size(), c.frames);
        // This assert guards the meshes[0] lookup that follows.
        ASSERT_FALSE(doc.meshes.empty());
        EXPECT_EQ(doc.meshes[0].geometry.positions.size(), c.firstMeshVertices);
        EXPECT_EQ(doc.warnings.size(), c.warnings);
    }
}

TEST(XofReader, SixtyFourBitBinaryFixtureValues) {
    xof::XofDocument doc;
    xof::ReadXofFile(std::string(QUORREL_TEST_DATA) + "/binary64_frame.x", doc);
    ASSERT_EQ(doc.frames.size(), 1u);
    // matrix[13] is the y value of the translation row.
    EXPECT_FLOAT_EQ(doc.frames[0].matrix[13], -2.0f);
    const xof::XofMesh& m = doc.meshes[0];
    EXPECT_FLOAT_EQ(m.geometry.positions[3].z, 0.25f);
    // The fixture's first face is a quad, checked through its corner count.
    EXPECT_EQ(m.geometry.FaceVertexCount(0), 4u);
    ASSERT_EQ(m.materials.size(), 1u);
    const xof::XofMaterial& mat = doc.materials[static_cast<std::size_t>(m.materials[0].material)];
    EXPECT_EQ(mat.texture, "wood.bmp");
    EXPECT_FLOAT_EQ(mat.faceColor[2], 0.25f);
}

}  // namespace
