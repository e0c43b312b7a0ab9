// The writer: every save option in text and binary read back by our reader
// (also through MSZIP), the text layout other code relies on, and failed
// writes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "XofTestUtil.h"
#include "engine/Direct3DRM.h"
#include "engine/Frame.h"
#include "engine/Material.h"
#include "engine/MeshBuilder.h"
#include "engine/Texture.h"
#include "engine/XofError.h"
#include "engine/XofNames.h"
#include "engine/XofSink.h"
#include "engine/xof/Mszip.h"
#include "engine/xof/Writer.h"

namespace {

// A cube with a one-pixel texture that only face 3 uses, and a first material renamed "RedPaint".
// The round-trip tests look for each of these after loading.
MeshData TexturedCube() {
    MeshData d = xoftest::Cube();
    auto image = std::make_shared<Image>();
    image->width = image->height = 1;
    image->pixels = {0xFF00FF00u};
    d.textures.emplace_back(RefPtr<IDirect3DRMTexture>::Adopt(new IDirect3DRMTexture(image, "tex/wood.ppm")));
    // Face 3 is the top face, the only one with a texture; face 0 must stay without one after
    // loading.
    d.faceTexture[3] = 0;
    d.materials[0]->SetName("RedPaint");
    return d;
}

// The bytes are loaded from memory into a new mesh builder. Each texture name the file asks for is
// recorded in `textures`, or in a vector that is thrown away, and answered with a white one-pixel
// texture. A failed load fails the test with the last reader error.
RefPtr<IDirect3DRMMeshBuilder> LoadBuilder(const std::string& bytes, std::vector<std::string>* textures = nullptr) {
    auto builder = RefPtr<IDirect3DRMMeshBuilder>::Adopt(new IDirect3DRMMeshBuilder());
    D3DRMLOADMEMORY memory{bytes.data(), static_cast<DWORD>(bytes.size())};
    // The lambda captures nothing, so it converts to the plain function pointer Load takes; `arg`
    // is the vector passed as Load's last argument.
    auto callback = [](char* name, void* arg, IDirect3DRMTexture** out) -> HRESULT {
        static_cast<std::vector<std::string>*>(arg)->push_back(name);
        auto image = std::make_shared<Image>();
        image->width = image->height = 1;
        image->pixels = {0xFFFFFFFFu};
        *out = new IDirect3DRMTexture(image, name);
        return D3DRM_OK;
    };
    std::vector<std::string> ignored;
    HRESULT hr = builder->Load(&memory, nullptr, D3DRMLOAD_FROMMEMORY, callback, textures ? textures : &ignored);
    EXPECT_EQ(hr, D3DRM_OK) << LastXofError();
    return builder;
}

// Only positions and face layout are compared; each test checks the optional data itself.
void ExpectSameGeometry(const MeshData& a, const MeshData& b) {
    ASSERT_EQ(a.positions.size(), b.positions.size());
    // The memcmp demands bit-exact floats, so a value that drifted in its last bit, or 0 read back
    // as -0, fails.
    EXPECT_EQ(0, std::memcmp(a.positions.data(), b.positions.data(), a.positions.size() * sizeof(D3DVECTOR)));
    EXPECT_EQ(a.faceStart, b.faceStart);
    EXPECT_EQ(a.cornerVertex, b.cornerVertex);
}

struct Variant {
    const char* name;
    D3DRMXOFFORMAT format;
    bool compress;
};
const Variant kVariants[] = {
    {"text", D3DRMXOF_TEXT, false},
    {"binary", D3DRMXOF_BINARY, false},
    {"compressed text", D3DRMXOF_TEXT, true},
    {"compressed binary", D3DRMXOF_BINARY, true},
};

// Compressed variants rewrite header bytes 8 to 11, "txt " or "bin ", as "tzip" or "bzip", so "xof
// 0302txt 0064" becomes "xof 0302tzip0064". Everything after the 16-byte header then goes through
// MszipCompress.
std::string Encode(const MeshData& d, const Variant& v, D3DRMSAVEOPTIONS options) {
    std::string bytes = xof::WriteMeshString(d, "Cube", v.format, options);
    if (!v.compress) return bytes;
    std::string header = bytes.substr(0, 16);
    std::memcpy(&header[8], v.format == D3DRMXOF_TEXT ? "tzip" : "bzip", 4);
    return xof::MszipCompress(header, bytes.substr(16));
}

TEST(XofRoundTrip, EverySaveOptionInEveryEncoding) {
    // Each option alone, the texture-name option with and without materials, and everything with
    // and without templates. Across four encodings that makes 32 cases.
    const D3DRMSAVEOPTIONS kOptions[] = {
        0,
        D3DRMXOFSAVE_NORMALS,
        D3DRMXOFSAVE_TEXTURECOORDINATES,
        D3DRMXOFSAVE_MATERIALS,
        D3DRMXOFSAVE_MATERIALS | D3DRMXOFSAVE_TEXTURENAMES,
        D3DRMXOFSAVE_TEXTURENAMES,
        D3DRMXOFSAVE_ALL,
        D3DRMXOFSAVE_ALL | D3DRMXOFSAVE_TEMPLATES,
    };
    const MeshData cube = TexturedCube();
    for (const Variant& v : kVariants) {
        for (D3DRMSAVEOPTIONS options : kOptions) {
            SCOPED_TRACE(std::string(v.name) + " options " + std::to_string(options));
            std::vector<std::string> textures;
            auto builder = LoadBuilder(Encode(cube, v, options), &textures);
            const MeshData& d = builder->Data();
            ExpectSameGeometry(cube, d);
            if (options & D3DRMXOFSAVE_NORMALS) {
                EXPECT_EQ(d.normals.size(), cube.normals.size());
                EXPECT_EQ(d.cornerNormal, cube.cornerNormal);
            } else {
                // Without the normals option no corner normals come back, even though the cube has
                // them.
                EXPECT_TRUE(d.cornerNormal.empty());
            }
            if (options & D3DRMXOFSAVE_TEXTURECOORDINATES) {
                ASSERT_EQ(d.texcoords.size(), cube.texcoords.size());
                EXPECT_EQ(0, std::memcmp(d.texcoords.data(), cube.texcoords.data(), d.texcoords.size() * sizeof(TexCoord)));
            } else {
                EXPECT_TRUE(d.texcoords.empty());
            }
            if (options & D3DRMXOFSAVE_MATERIALS) {
                EXPECT_EQ(d.faceColor, cube.faceColor);
                // Red faces, the blue top face, and (with texture names) a textured variant.
                ASSERT_EQ(d.faceMaterial.size(), 6u);
                // faceMaterial holds indices into d.materials. The top face (3) must get its own
                // material with power 20, and the side faces keep RedPaint with power 5 and a
                // specular green of 0.25.
                IDirect3DRMMaterial* top = d.materials[d.faceMaterial[3]].Get();
                IDirect3DRMMaterial* side = d.materials[d.faceMaterial[0]].Get();
                EXPECT_FLOAT_EQ(top->GetPower(), 20.0f);
                EXPECT_FLOAT_EQ(side->GetPower(), 5.0f);
                float r, g, b;
                side->GetSpecular(&r, &g, &b);
                EXPECT_FLOAT_EQ(g, 0.25f);
                EXPECT_EQ(side->Name(), "RedPaint");
            } else {
                EXPECT_TRUE(d.materials.empty());
            }
            // Texture names are written only when materials are: the texture-names option alone
            // requests no texture.
            if ((options & D3DRMXOFSAVE_MATERIALS) && (options & D3DRMXOFSAVE_TEXTURENAMES)) {
                EXPECT_EQ(textures, std::vector<std::string>{"tex/wood.ppm"});
                ASSERT_EQ(d.faceTexture.size(), 6u);
                // Only face 3 carries the texture, so only it has a texture index after loading.
                EXPECT_NE(d.faceTexture[3], MeshData::kNoIndex);
                EXPECT_EQ(d.faceTexture[0], MeshData::kNoIndex);
            } else {
                EXPECT_TRUE(textures.empty());
            }
        }
    }
}

TEST(XofRoundTrip, SavedFileReloadsBitExactlyAndSavesIdentically) {
    MeshData d = TexturedCube();
    // Values without a short decimal form.
    d.positions[5] = {0.1f, 1.0f / 3.0f, -7.00000048f};
    // A tiny normal float, a value near the float maximum, and the negative smallest normal float.
    d.positions[6] = {1e-30f, 3.4e38f, -1.17549435e-38f};
    for (D3DRMXOFFORMAT format : {D3DRMXOF_TEXT, D3DRMXOF_BINARY}) {
        std::string first = xof::WriteMeshString(d, "Cube", format, D3DRMXOFSAVE_ALL);
        auto builder = LoadBuilder(first);
        ExpectSameGeometry(d, builder->Data());
        // Saving the loaded data again must give the first file byte for byte, in text as in
        // binary.
        std::string second = xof::WriteMeshString(builder->Data(), "Cube", format, D3DRMXOFSAVE_ALL);
        EXPECT_EQ(first, second);
    }
}

// The scene writer copies a saved mesh from the first line holding "Mesh "
// that is not a template line, reading lines of at most 254 characters.
TEST(XofRoundTrip, TextLayoutLetsTheMeshBeCopiedOut) {
    MeshData d = TexturedCube();
    // A face of 100 corners makes the longest line.
    d.faceStart.push_back(d.faceStart.back() + 100);
    for (int i = 0; i < 100; ++i) d.cornerVertex.push_back(static_cast<std::uint32_t>(i % 8));
    d.cornerNormal.resize(d.cornerVertex.size(), MeshData::kNoIndex);
    d.faceColor.push_back(0xFFFFFFFFu);
    d.faceMaterial.push_back(MeshData::kNoIndex);
    d.faceTexture.push_back(MeshData::kNoIndex);
    for (D3DRMSAVEOPTIONS options : {D3DRMXOFSAVE_ALL, D3DRMXOFSAVE_ALL | D3DRMXOFSAVE_TEMPLATES}) {
        const std::string text = xof::WriteMeshString(d, "Cube", D3DRMXOF_TEXT, options);
        EXPECT_EQ(text.rfind("xof 0302txt 0064\n", 0), 0u);
        // Only templates may come before the Header object; none may follow it.
        const std::size_t header = text.find("Header {1; 0; 1;}");
        ASSERT_NE(header, std::string::npos);
        if (options & D3DRMXOFSAVE_TEMPLATES) {
            EXPECT_LT(text.find("template Mesh {"), header);
            EXPECT_EQ(text.find("template", header), std::string::npos);
        } else {
            EXPECT_EQ(text.find("template"), std::string::npos);
        }
        std::istringstream in(text);
        std::string line, copied;
        bool found = false;
        // This imitates the copying code. When a line holds "template", the next line is read in
        // its place, so "template Mesh {" never counts as the start of the mesh.
        while (std::getline(in, line)) {
            // Every line, copied or not, must fit the 254-character limit, the 100-corner face
            // line included.
            EXPECT_LE(line.size(), 254u) << line.substr(0, 40);
            if (!found && line.find("template") != std::string::npos) {
                std::getline(in, line);
            }
            if (!found && line.find("Mesh ") != std::string::npos) {
                EXPECT_EQ(line, "Mesh Cube {");
                found = true;
            }
            // From the first match on, every line is copied, the match included.
            if (found) copied += line + "\n";
        }
        ASSERT_TRUE(found);
        // The copied text alone is the whole mesh object.
        auto builder = LoadBuilder("xof 0302txt 0064\n" + copied);
        ExpectSameGeometry(d, builder->Data());
    }
}

// The mesh object alone, as writers of other files take it in: the text
// after the Header object, appended to what the caller has or handed to a
// sink, with either line end, and whole enough to load on its own.
TEST(XofRoundTrip, MeshTextAloneAppendsWithEitherLineEnd) {
    auto builder = RefPtr<IDirect3DRMMeshBuilder>::Adopt(new IDirect3DRMMeshBuilder());
    builder->MutableData() = TexturedCube();
    builder->Changed();
    std::string file;
    ASSERT_EQ(builder->SaveToString(&file, D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL, "Cube"), D3DRM_OK);
    // `lf` is the saved text from the mesh object to the end, which AppendMeshText must reproduce.
    const std::string lf = file.substr(file.find("Mesh Cube {"));
    std::string crlf;
    // `crlf` is the same text with each "\n" turned into "\r\n".
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    for (bool useCrlf : {false, true}) {
        SCOPED_TRACE(useCrlf ? "crlf" : "lf");
        std::string out = "before\n";
        // Even with the templates option, only the mesh text is appended, after what `out` already
        // holds.
        ASSERT_EQ(builder->AppendMeshText(&out, D3DRMXOFSAVE_ALL | D3DRMXOFSAVE_TEMPLATES, "Cube", useCrlf), D3DRM_OK);
        EXPECT_EQ(out, "before\n" + (useCrlf ? crlf : lf));
        // substr(7) drops the "before\n" prefix before the mesh is loaded behind a CRLF header.
        auto back = LoadBuilder("xof 0302txt 0064\r\n" + out.substr(7));
        ExpectSameGeometry(builder->Data(), back->Data());
    }
    EXPECT_EQ(builder->AppendMeshText(nullptr, D3DRMXOFSAVE_ALL, nullptr, false), D3DRMERR_BADVALUE);

    // Through a sink: the same bytes, and a sink that refuses fails the call.
    struct Collect : XofSink {
        std::string text;
        std::size_t limit = std::string::npos;
        bool Write(const char* data, std::size_t n) override {
            if (text.size() + n > limit) return false;
            text.append(data, n);
            return true;
        }
    } sink;
    ASSERT_EQ(builder->WriteMeshText(&sink, D3DRMXOFSAVE_ALL, "Cube", true), D3DRM_OK);
    // Written through a sink, the mesh text is the same bytes as the appended CRLF text.
    EXPECT_EQ(sink.text, crlf);
    sink.text.clear();
    // The mesh text is longer than 10 bytes, so some write is refused, and the whole call must
    // then fail.
    sink.limit = 10;
    EXPECT_EQ(builder->WriteMeshText(&sink, D3DRMXOFSAVE_ALL, "Cube", true), D3DRMERR_BADFILE);
    EXPECT_EQ(builder->WriteMeshText(nullptr, D3DRMXOFSAVE_ALL, "Cube", true), D3DRMERR_BADVALUE);
}

// Names no reader would take back as they stand are saved as XofSafeName
// makes them, in every encoding, and the loaded objects are found by those
// names; safe names are written unchanged.
TEST(XofRoundTrip, AwkwardNamesAreFoundByTheirSafeNames) {
    const struct {
        const char* name;
        const char* saved;
    } kCases[] = {
        {"Cube", "Cube"},
        {"My Cube", "My_Cube"},
        {"say \"hi\"", "say__hi_"},
        {"{a};b,c<d>", "_a__b_c_d_"},
        {"a/b#c//d", "a_b_c__d"},
        {"tab\tline\nend", "tab_line_end"},
        {"2nd", "_2nd"},
        {"template", "template_"},
        {"Gr\xc3\xbc\xc3\x9f""e", "Gr\xc3\xbc\xc3\x9f""e"},
    };
    // The frames that load the saved files are created from this object.
    RefPtr<IDirect3DRM> rm;
    ASSERT_EQ(Direct3DRMCreate(rm.Put()), D3DRM_OK);
    for (const auto& c : kCases) {
        for (D3DRMXOFFORMAT format : {D3DRMXOF_TEXT, D3DRMXOF_BINARY}) {
            SCOPED_TRACE(std::string(c.name) + (format == D3DRMXOF_TEXT ? " text" : " binary"));
            // Spaces, quotes, braces, semicolons, commas, angle brackets, slashes, hashes, tabs
            // and line breaks each become '_'. A leading digit gets a '_' in front, the word
            // "template" gets one after, and UTF-8 bytes are kept.
            EXPECT_EQ(XofSafeName(c.name), c.saved);
            MeshData d = xoftest::Cube();
            // The material gets the same awkward name, so material names go through the same
            // mapping as the mesh name.
            d.materials[0]->SetName(c.name);
            auto builder = RefPtr<IDirect3DRMMeshBuilder>::Adopt(new IDirect3DRMMeshBuilder());
            builder->MutableData() = std::move(d);
            builder->Changed();
            builder->SetName(c.name);
            std::string bytes;
            ASSERT_EQ(builder->SaveToString(&bytes, format, D3DRMXOFSAVE_ALL), D3DRM_OK);

            RefPtr<IDirect3DRMFrame> frame;
            rm->CreateFrame(nullptr, frame.Put());
            D3DRMLOADMEMORY memory{bytes.data(), static_cast<DWORD>(bytes.size())};
            // Loading by name with the safe name must find the mesh, showing that the builder's
            // name was saved in its safe form.
            ASSERT_EQ(frame->Load(&memory, c.saved, D3DRMLOAD_FROMMEMORY | D3DRMLOAD_BYNAME, nullptr, nullptr),
                      D3DRM_OK)
                << LastXofError();
            ASSERT_EQ(frame->Visuals().size(), 1u);
            auto* loaded = dynamic_cast<IDirect3DRMMeshBuilder*>(frame->Visuals()[0].Get());
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(loaded->Name(), c.saved);
            EXPECT_EQ(loaded->Data().materials.at(0)->Name(), c.saved);
        }
    }
}

TEST(XofRoundTrip, SaveFailuresAreFailures) {
    auto builder = RefPtr<IDirect3DRMMeshBuilder>::Adopt(new IDirect3DRMMeshBuilder());
    builder->MutableData() = xoftest::Cube();
    builder->Changed();
    const std::string ok = xoftest::TempPath("save_ok.x");
    EXPECT_EQ(builder->Save(ok.c_str(), D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL), D3DRM_OK);
    // The compressed format value is refused as a bad value, before any file is touched.
    EXPECT_EQ(builder->Save(ok.c_str(), D3DRMXOF_COMPRESSED, D3DRMXOFSAVE_ALL), D3DRMERR_BADVALUE);
    EXPECT_EQ(builder->Save(nullptr, D3DRMXOF_TEXT, 0), D3DRMERR_BADVALUE);
    // A path that cannot be opened gives BADFILE, and the last error names the path.
    EXPECT_EQ(builder->Save("/nonexistent-folder/x.x", D3DRMXOF_TEXT, 0), D3DRMERR_BADFILE);
    EXPECT_NE(LastXofError().find("nonexistent-folder"), std::string::npos);
    // A device that takes no data: the write itself fails.
    EXPECT_EQ(builder->Save("/dev/full", D3DRMXOF_BINARY, D3DRMXOFSAVE_ALL), D3DRMERR_BADFILE);
    EXPECT_EQ(builder->Save("/dev/full", D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL), D3DRMERR_BADFILE);
    std::remove(ok.c_str());
}

}  // namespace
