/*
 * Checks the scene writer: its number format and name rules, the exact text of a saved scene,
 * which templates it adds, what it leaves out and reports, round trips through the loader, and how
 * the target file is replaced on disk. The fixture holds an engine, a root frame and a private
 * temporary folder that TearDown empties and removes, plus a scripted UI. Helpers build named
 * frames, strip-shaped builders, applied wraps and a small example scene. The comparison helpers
 * walk the saved and the loaded frame trees side by side, using a map of the names the save
 * changed.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/XofError.h"
#include "error/ScriptedUi.h"
#include "scene/TextureCallback.h"
#include "scene/Wraps.h"
#include "xfile/SceneReader.h"
#include "xfile/SceneWriter.h"
#include "xfile/WriteFileReplacing.h"
#include "engine/XofNames.h"
#include "xfile/XofNumber.h"

namespace {

// The text with every "\n" made the file's "\r\n".
std::string Crlf(const std::string& text) {
    // Puts a '\r' before each '\n', so "a\nb" becomes "a\r\nb" and LF-written expectations match
    // the file.
    std::string out;
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// Binary mode keeps the CR bytes; a file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Skips "." and ".."; an unreadable folder yields no entries.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

// The next search starts one past the last match, so overlapping matches are each counted.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

class SceneWriterTest : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place with a unique folder name; the assertion ends SetUp if
    // it fails.
    void SetUp() override {
        previous_ = SetUi(&ui);
        Direct3DRMCreate(rm.Put());
        rm->CreateFrame(nullptr, root.Put());
        char pattern[] = "/tmp/scenewriter.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    // Removes only the folder's direct entries, then the folder itself, and finally restores the
    // UI installed before.
    void TearDown() override {
        for (const std::string& name : FolderEntries(folder)) std::remove((folder + "/" + name).c_str());
        rmdir(folder.c_str());
        SetUi(previous_);
    }

    // A null name leaves the frame unnamed.
    RefPtr<IDirect3DRMFrame> Frame(IDirect3DRMFrame* parent, const char* name) {
        RefPtr<IDirect3DRMFrame> f;
        rm->CreateFrame(parent, f.Put());
        if (name) f->SetName(name);
        return f;
    }

    // A named builder holding `faces` triangles of a strip along x.
    RefPtr<IDirect3DRMMeshBuilder> Builder(const char* name, int faces = 1) {
        RefPtr<IDirect3DRMMeshBuilder> b;
        rm->CreateMeshBuilder(b.Put());
        if (name) b->SetName(name);
        // faces + 2 vertices along x, with y alternating between 0 and 1 and z fixed at 0.25; face
        // i uses vertices i, i+1 and i+2. Asking for 0 faces gives two vertices and no faces.
        for (int i = 0; i < faces + 2; ++i) b->AddVertex(static_cast<float>(i), static_cast<float>(i % 2), 0.25f);
        for (int i = 0; i < faces; ++i) {
            const DWORD v[3] = {static_cast<DWORD>(i), static_cast<DWORD>(i + 1), static_cast<DWORD>(i + 2)};
            b->AddFaceIndices(3, v, nullptr, nullptr);
        }
        return b;
    }

    // Gives object a wrap record with the defaults of a new wrap, applied.
    static TWrap& Wrap(IDirect3DRMObject* object) {
        // The app data is freed by AppDataDestroy when the object is destroyed. Apply hands the
        // new wrap to the engine, and the returned reference stays valid as long as the object
        // lives.
        auto* app = new TAppData;
        object->SetAppData(reinterpret_cast<std::uintptr_t>(app));
        object->AddDestroyCallback(AppDataDestroy, nullptr);
        app->Wrap = std::make_unique<TWrap>();
        app->Wrap->IObject = object;
        app->Wrap->Apply();
        return *app->Wrap;
    }

    // A small scene with one of each record: The_Scene at the
    // origin, its child Box moved by 2 along x showing the builder Box
    // (wrapped with a new wrap), and the white point light Lamp of range 10.
    RefPtr<IDirect3DRMFrame> ExampleScene() {
        // Box's transform is a translation by 2 along x, which shows in its matrix's last row in
        // the expected text.
        auto scene = Frame(root.Get(), "The_Scene");
        auto box = Frame(scene.Get(), "Box");
        box->AddTranslation(D3DRMCOMBINE_REPLACE, 2, 0, 0);
        auto builder = Builder("Box");
        box->AddVisual(builder.Get());
        Wrap(builder.Get());
        RefPtr<IDirect3DRMLight> lamp;
        rm->CreateLightRGB(D3DRMLIGHT_POINT, 1, 1, 1, lamp.Put());
        lamp->SetName("Lamp");
        lamp->SetRange(10);
        scene->AddLight(lamp.Get());
        return scene;
    }

    // scene picks a scene file, which carries the records, over a frame file, which carries none.
    // A failed write is flagged by EXPECT, but the text is still returned.
    static std::string Text(IDirect3DRMFrame* frame, D3DRMSAVEOPTIONS options, bool scene,
                            TSaveReport* report = nullptr) {
        std::string text;
        EXPECT_EQ(WriteSceneText(frame, options, scene, &text, report), D3DRM_OK);
        return text;
    }

    std::string Path(const char* name) const { return folder + "/" + name; }

    ScriptedUi ui;
    RefPtr<IDirect3DRM> rm;
    RefPtr<IDirect3DRMFrame> root;
    std::string folder;

private:
    TUi* previous_ = nullptr;
};

}  // namespace

TEST(XofNumberTest, AlternateGeneralFormWithSixDigits) {
    const struct {
        double value;
        const char* text;
    } kCases[] = {
        {1, "1.00000"},          {0, "0.00000"},          {0.5, "0.500000"},     {100, "100.000"},
        {0.00001, "1.00000e-05"}, {1234567, "1.23457e+06"}, {-2.5, "-2.50000"},   {0.0001, "0.000100000"},
        {999999.5, "1.00000e+06"}, {123456, "123456."},     {-0.0, "-0.00000"},   {1e30, "1.00000e+30"},
        {NAN, "0.00000"},        {INFINITY, "0.00000"},
    };
    // Both infinity and NaN are written as "0.00000"; 999999.5 rounds at six digits to
    // "1.00000e+06", and 123456 keeps its trailing point as "123456.".
    for (const auto& c : kCases) EXPECT_EQ(XofFloat(c.value), c.text) << c.value;

    // Everything else as printf's "%#.6g", including the float values that
    // reach the writer widened to double.
    const double kValues[] = {3.14159265, 1e-4, 9.999995e-5, 0.1f, 0.005f, 1.0f / 3, 65535.5, 1e-300, -1e21};
    // These are widened to double before formatting, so 0.1f is expected as printf prints the
    // widened value.
    for (double v : kValues) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%#.6g", v);
        EXPECT_EQ(XofFloat(v), expected) << v;
    }
}

TEST(XofNumberTest, DecimalPointIsADotInAnyLocale) {
    const char* kLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
    const char* set = nullptr;
    // Takes the first of these locales that is installed; the test is skipped if none is.
    for (const char* name : kLocales)
        if ((set = std::setlocale(LC_ALL, name))) break;
    if (!set) GTEST_SKIP() << "no locale with a decimal comma is installed";
    // The decimal point and the text are taken before "C" is restored, and the restore comes
    // before the assertions so a failure cannot leave the process in the comma locale.
    const char comma = std::localeconv()->decimal_point[0];
    const std::string text = XofFloat(0.5);
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(comma, ',');
    EXPECT_EQ(text, "0.500000");
}

TEST(XofNamesTest, NamesBecomeSingleTokens) {
    const struct {
        const char* name;
        const char* safe;
    } kCases[] = {
        {"", ""},
        {"Box", "Box"},
        {"My Box", "My_Box"},
        {"a{b};c,\"d\"<e>#f/g\th", "a_b__c__d__e__f_g_h"},
        {"1st", "_1st"},
        {"-x", "_-x"},
        {".5", "_.5"},
        {"template", "template_"},
        {"QR_Light", "QR_Light_"},
        {"QR_Wrap", "QR_Wrap_"},
        {"QR_Wrapped", "QR_Wrapped"},
    };
    // Characters a token cannot hold become '_'; a leading digit, '-' or '.' gets a '_' in front;
    // and reserved words and record keywords get one behind.
    for (const auto& c : kCases) EXPECT_EQ(XofSafeName(c.name), c.safe) << c.name;
    // A 300-character name is cut to 253 characters.
    EXPECT_EQ(XofSafeName(std::string(300, 'n')).size(), 253u);
}

// A whole scene file, byte for byte: everything after the mesh pass
// is the frame block, the comment and the two records.
TEST_F(SceneWriterTest, ExamplesByteForByte) {
    auto scene = ExampleScene();
    const std::string text = Text(scene.Get(), D3DRMXOFSAVE_ALL, true);

    std::string mesh;
    ASSERT_EQ(static_cast<IDirect3DRMMeshBuilder*>(scene->Children()[0]->Visuals()[0].Get())
                  ->SaveToString(&mesh, D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL),
              D3DRM_OK);
    // The mesh object comes from the builder's own text save, from "Mesh Box {" onward, with line
    // ends made CRLF.
    const std::string meshObject = Crlf(mesh.substr(mesh.find("Mesh Box {")));

    const std::string frames = R"(Frame The_Scene {
FrameTransformMatrix {
1.00000,0.00000,0.00000,0.00000,
0.00000,1.00000,0.00000,0.00000,
0.00000,0.00000,1.00000,0.00000,
0.00000,0.00000,0.00000,1.00000;;
}
Frame Box {
FrameTransformMatrix {
1.00000,0.00000,0.00000,0.00000,
0.00000,1.00000,0.00000,0.00000,
0.00000,0.00000,1.00000,0.00000,
2.00000,0.00000,0.00000,1.00000;;
}
{Box}
}
}
)";
    const std::string light = R"(QR_Light Lamp {
 "The_Scene";
 "";
 1;
 1.00000; 0.00000; 0.00000;;
 1.00000; 1.00000; 1.00000;;
 0.500000;
 10.0000;
}
)";
    const std::string wrap = R"(QR_Wrap Box {
 "";
 0;
 0.00000; 0.00000; 0.00000;;
 0.00000; 1.00000; 0.00000;;
 0.00000; 0.00000; 1.00000;;
 0.00000; 0.00000;
 1.00000; 1.00000;
}
)";
    // The expected layout is header, the mesh, a blank line, the frames with "{Box}" referring to
    // the mesh by name, the writer's comment line, then the light and the wrap records.
    const std::string expected = "xof 0302txt 0064\r\nHeader {1; 0; 1;}\r\n" + meshObject + "\r\n" + Crlf(frames) +
                                 "#Additional data for Quorrel:\r\n" + Crlf(light) + Crlf(wrap);
    EXPECT_EQ(text, expected);
}

TEST_F(SceneWriterTest, TemplatesOnlyWithTheOption) {
    auto scene = ExampleScene();
    const std::string withTemplates = Text(scene.Get(), D3DRMXOFSAVE_ALL | D3DRMXOFSAVE_TEMPLATES, true);
    // rfind starting at 0 can only match at the start, so this checks the file begins with the
    // magic line and the first template.
    EXPECT_EQ(withTemplates.rfind(Crlf("xof 0302txt 0064\ntemplate Header {\n"
                                       " <3D82AB43-62DA-11cf-AB39-0020AF71E433>\n"
                                       " WORD major;\n WORD minor;\n DWORD flags;\n}\n\ntemplate Vector {\n"),
                                  0),
              0u);
    EXPECT_NE(withTemplates.find(Crlf("}\n\ntemplate Frame {\n <3D82AB46-62DA-11cf-AB39-0020AF71E433>\n [...]\n}\n\n"
                                      "#Templates for Quorrel\n"
                                      "template QR_Light {\n <F3BBF980-7B14-11d1-BFE2-444553540000>\n"
                                      " STRING   FrameName;\n STRING   EnableFrameName;\n BYTE     LightType;\n"
                                      " Vector   Attenuation;\n ColorRGB Color;\n DOUBLE   Penumbra;\n"
                                      " DOUBLE   Range;\n}\n\n"
                                      "template QR_Wrap {\n <2557EAA0-35E4-11D2-AB8B-444553540000>\n"
                                      " STRING   BuilderName;\n STRING   RefFrameName;\n BYTE     WrapType;\n"
                                      " Vector   Origin;\n Vector   Direction;\n Vector   Up;\n"
                                      " FLOAT    OriginU;\n FLOAT    OriginV;\n FLOAT    ScaleU;\n"
                                      " FLOAT    ScaleV;\n}\n\nHeader {1; 0; 1;}\n")),
              std::string::npos);
    // A scene file carries 23 template declarations and a frame file 21, the difference being the
    // two record templates.
    EXPECT_EQ(Count(withTemplates, "\r\ntemplate "), 23u);

    const std::string frameFile = Text(scene.Get(), D3DRMXOFSAVE_ALL | D3DRMXOFSAVE_TEMPLATES, false);
    EXPECT_EQ(Count(frameFile, "\r\ntemplate "), 21u);
    // A frame file has no record templates, no record comment and no records.
    for (const char* absent : {"#Templates", "QR_", "#Additional"})
        EXPECT_EQ(frameFile.find(absent), std::string::npos) << absent;

    // Without the option there are no declarations at all, yet the records are still written.
    const std::string without = Text(scene.Get(), D3DRMXOFSAVE_ALL, true);
    EXPECT_EQ(without.find("template"), std::string::npos);
    EXPECT_EQ(without.find("#Templates"), std::string::npos);
    EXPECT_NE(without.find("#Additional data for Quorrel:\r\nQR_Light Lamp {"), std::string::npos);
}

TEST_F(SceneWriterTest, ArgumentsAndFormats) {
    auto scene = ExampleScene();
    const std::string target = Path("old.x");
    WriteFile(target, "old");

    // A null frame or a null path is rejected for a scene file.
    EXPECT_EQ(SaveSceneFile(nullptr, target.c_str(), D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL), D3DRMERR_BADVALUE);
    EXPECT_EQ(SaveSceneFile(scene.Get(), nullptr, D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL), D3DRMERR_BADVALUE);
    // For a frame file, a null frame or a null path still returns OK, and binary format is
    // refused; the checks below show that none of these calls touched the old file or added any.
    EXPECT_EQ(SaveFrameFile(nullptr, target.c_str(), D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL), D3DRM_OK);
    EXPECT_EQ(SaveFrameFile(scene.Get(), target.c_str(), D3DRMXOF_BINARY, D3DRMXOFSAVE_ALL), D3DRMERR_NOTDONEYET);
    EXPECT_EQ(SaveFrameFile(scene.Get(), nullptr, D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL), D3DRM_OK);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(FolderEntries(folder).size(), 1u);

    // Scenes are text whatever the format asked for.
    ASSERT_EQ(SaveSceneFile(scene.Get(), target.c_str(), D3DRMXOF_BINARY, D3DRMXOFSAVE_ALL), D3DRM_OK);
    // Asking for binary still writes the same text as the scene writer produces.
    EXPECT_EQ(ReadFile(target), Text(scene.Get(), D3DRMXOFSAVE_ALL, true));
    ASSERT_EQ(SaveFrameFile(scene.Get(), target.c_str(), D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL), D3DRM_OK);
    EXPECT_EQ(ReadFile(target), Text(scene.Get(), D3DRMXOFSAVE_ALL, false));
}

// Named builders once at the top level and referred to by name; unnamed
// ones in full wherever they are shown; empty ones nowhere; names that
// clash (also by case) or that no reader would take back made unique and
// safe, in the mesh, its references and its records alike.
TEST_F(SceneWriterTest, BuildersAndNames) {
    // unnamed has two faces and empty has none; both are shown on both frames. Box and box clash
    // by case, and "1st {piece}" is a name no reader would take back as it is.
    auto scene = Frame(root.Get(), "The_Scene");
    auto a = Frame(scene.Get(), "A");
    auto b = Frame(scene.Get(), "My Frame");
    auto unnamed = Builder(nullptr, 2);
    auto empty = Builder("Empty", 0);
    auto upper = Builder("Box");
    auto lower = Builder("box");
    auto odd = Builder("1st {piece}");
    for (IDirect3DRMFrame* f : {a.Get(), b.Get()}) {
        f->AddVisual(unnamed.Get());
        f->AddVisual(empty.Get());
    }
    a->AddVisual(upper.Get());
    b->AddVisual(lower.Get());
    b->AddVisual(upper.Get());
    b->AddVisual(odd.Get());
    // A wrap on the lowercase builder, so its record must use the renamed box_2.
    Wrap(lower.Get());

    const std::string text = Text(scene.Get(), D3DRMXOFSAVE_ALL, true);
    std::string unnamedText;
    ASSERT_EQ(unnamed->SaveToString(&unnamedText, D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL), D3DRM_OK);
    // The unnamed builder's mesh appears in full twice, once inside each frame that shows it.
    EXPECT_EQ(Count(text, Crlf(unnamedText.substr(unnamedText.find("\nMesh {"))) + "\r\n"), 2u);
    // A builder with no faces is written neither as a mesh nor as a reference.
    EXPECT_EQ(text.find("Empty"), std::string::npos);
    const struct {
        const char* line;
        std::size_t count;
    } kLines[] = {
        {"\r\nMesh Box {\r\n", 1}, {"\r\nMesh box_2 {\r\n", 1}, {"\r\nMesh _1st__piece_ {\r\n", 1},
        {"\r\n{Box}\r\n", 2},      {"\r\n{box_2}\r\n", 1},      {"\r\n{_1st__piece_}\r\n", 1},
        {"\r\nFrame My_Frame {\r\n", 1}, {"\r\nQR_Wrap box_2 {\r\n", 1},
    };
    // Box is written once and referred to from both frames, while box becomes box_2 because Box
    // took the name first.
    for (const auto& l : kLines) EXPECT_EQ(Count(text, l.line), l.count) << l.line;
    // Top-level meshes come before the frames that refer to them.
    EXPECT_LT(text.find("Mesh _1st__piece_ {"), text.find("Frame The_Scene {"));
}

TEST_F(SceneWriterTest, WhatTheFileCannotKeepIsReported) {
    auto scene = Frame(root.Get(), "The_Scene");
    // The anonymous frame is written with an empty name, so nothing can refer to it.
    auto anonymous = Frame(scene.Get(), nullptr);
    auto named = Frame(scene.Get(), "Named");
    RefPtr<IDirect3DRMLight> lost, kept;
    rm->CreateLightRGB(D3DRMLIGHT_SPOT, 1, 0, 0, lost.Put());
    lost->SetName("Lost");
    anonymous->AddLight(lost.Get());
    rm->CreateLightRGB(D3DRMLIGHT_SPOT, 0, 1, 0, kept.Put());
    kept->SetName("Kept");
    kept->SetEnableFrame(anonymous.Get());
    named->AddLight(kept.Get());
    auto unnamedBuilder = Builder(nullptr);
    Wrap(unnamedBuilder.Get());
    named->AddVisual(unnamedBuilder.Get());
    RefPtr<IDirect3DRMMesh> mesh;
    Builder("Solid")->CreateMesh(mesh.Put());
    named->AddVisual(mesh.Get());

    TSaveReport report;
    const std::string text = Text(scene.Get(), D3DRMXOFSAVE_ALL, true, &report);
    // The unnamed frame's block is written with nothing between "Frame" and the brace.
    EXPECT_NE(text.find("\r\nFrame  {\r\n"), std::string::npos);
    // Lost's frame has no name for the record to point to, so the light is left out.
    EXPECT_EQ(text.find("Lost"), std::string::npos);
    // Kept is written, but with an empty enable string because its enable frame is unnamed.
    EXPECT_NE(text.find("QR_Light Kept {\r\n \"Named\";\r\n \"\";\r\n 2;\r\n"), std::string::npos);
    // The wrap on the unnamed builder is left out, since its record would have no builder name.
    EXPECT_EQ(text.find("QR_Wrap"), std::string::npos);
    EXPECT_TRUE(report.message.empty());

    // leftOut lists the omissions in this order: the plain mesh, the light, the enable frame and
    // the wrap; the message stays empty because the save itself succeeded.
    const char* kReported[] = {"the Mesh", "light \"Lost\"", "enable frame of the light \"Kept\"",
                               "wrap of an unnamed"};
    ASSERT_EQ(report.leftOut.size(), std::size(kReported));
    for (std::size_t i = 0; i < report.leftOut.size(); ++i)
        EXPECT_NE(report.leftOut[i].find(kReported[i]), std::string::npos) << report.leftOut[i];
}

namespace {

using Renames = std::map<std::string, std::string>;

// The name an object of the original scene has after the round trip.
std::string Saved(const Renames& renamed, const std::string& name) {
    // Names absent from the map are expected back unchanged.
    auto it = renamed.find(name);
    return it == renamed.end() ? name : it->second;
}

// Relative tolerance of 1e-5 above magnitude 1 and absolute below it; for 1234567 that allows
// about 12.3.
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::fabs(a)); }

// Null for visuals that are not builders, such as a plain mesh.
IDirect3DRMMeshBuilder* AsBuilder(IDirect3DRMVisual* v) { return dynamic_cast<IDirect3DRMMeshBuilder*>(v); }

struct FaceLook {
    D3DCOLOR color;
    float power, specular[3], emissive[3];
    std::string texture;
};

// With no face colours a face counts as opaque white. Material values and the texture name are
// read only when the face's index is in range; otherwise they stay zero and empty.
FaceLook LookOf(const MeshData& d, std::uint32_t f) {
    FaceLook look{d.faceColor.empty() ? 0xFFFFFFFFu : d.faceColor[f], 0, {0, 0, 0}, {0, 0, 0}, ""};
    if (f < d.faceMaterial.size() && d.faceMaterial[f] < d.materials.size()) {
        IDirect3DRMMaterial* m = d.materials[d.faceMaterial[f]].Get();
        look.power = m->GetPower();
        m->GetSpecular(&look.specular[0], &look.specular[1], &look.specular[2]);
        m->GetEmissive(&look.emissive[0], &look.emissive[1], &look.emissive[2]);
    }
    if (f < d.faceTexture.size() && d.faceTexture[f] < d.textures.size())
        look.texture = d.textures[d.faceTexture[f]]->FileName();
    return look;
}

// A corner without a normal counts as the zero vector on both sides.
D3DVECTOR CornerNormal(const MeshData& d, std::size_t corner) {
    if (corner >= d.cornerNormal.size() || d.cornerNormal[corner] >= d.normals.size()) return {0, 0, 0};
    return d.normals[d.cornerNormal[corner]];
}

// The ASSERTs on counts and face layout end the comparison before any index could run past the
// shorter side.
void ExpectSameBuilder(IDirect3DRMMeshBuilder* a, IDirect3DRMMeshBuilder* b, const std::string& where) {
    SCOPED_TRACE(where);
    const MeshData& x = a->Data();
    const MeshData& y = b->Data();
    ASSERT_EQ(x.positions.size(), y.positions.size());
    ASSERT_EQ(x.faceStart, y.faceStart);
    ASSERT_EQ(x.cornerVertex, y.cornerVertex);
    for (std::size_t i = 0; i < x.positions.size(); ++i)
        EXPECT_TRUE(Near(x.positions[i].x, y.positions[i].x) && Near(x.positions[i].y, y.positions[i].y) &&
                    Near(x.positions[i].z, y.positions[i].z))
            << "vertex " << i;
    ASSERT_EQ(x.texcoords.size(), y.texcoords.size());
    for (std::size_t i = 0; i < x.texcoords.size(); ++i)
        EXPECT_TRUE(Near(x.texcoords[i].u, y.texcoords[i].u) && Near(x.texcoords[i].v, y.texcoords[i].v)) << i;
    for (std::size_t c = 0; c < x.cornerVertex.size(); ++c) {
        const D3DVECTOR n = CornerNormal(x, c), m = CornerNormal(y, c);
        EXPECT_TRUE(Near(n.x, m.x) && Near(n.y, m.y) && Near(n.z, m.z)) << "corner " << c;
    }
    for (std::uint32_t f = 0; f < x.FaceCount(); ++f) {
        const FaceLook p = LookOf(x, f), q = LookOf(y, f);
        EXPECT_EQ(p.color, q.color) << "face " << f;
        EXPECT_TRUE(Near(p.power, q.power)) << "face " << f;
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(Near(p.specular[k], q.specular[k]) && Near(p.emissive[k], q.emissive[k])) << "face " << f;
        EXPECT_EQ(p.texture, q.texture) << "face " << f;
    }
    const TAppData* wa = GetTAppData(a);
    const TAppData* wb = GetTAppData(b);
    // Either both builders carry a wrap record or neither does.
    ASSERT_EQ(wa && wa->Wrap, wb && wb->Wrap);
    if (wa && wa->Wrap) {
        const TWrap &p = *wa->Wrap, &q = *wb->Wrap;
        EXPECT_EQ(p.type, q.type);
        const float pv[] = {p.ox, p.oy, p.oz, p.dx, p.dy, p.dz, p.ux, p.uy, p.uz, p.ou, p.ov, p.su, p.sv};
        const float qv[] = {q.ox, q.oy, q.oz, q.dx, q.dy, q.dz, q.ux, q.uy, q.uz, q.ou, q.ov, q.su, q.sv};
        for (int k = 0; k < 13; ++k) EXPECT_TRUE(Near(pv[k], qv[k])) << "wrap value " << k;
    }
}

// Light names may have been made safe by the save, so the original's name is mapped first; the
// same goes for the enable frame's name.
void ExpectSameLight(IDirect3DRMLight* a, IDirect3DRMLight* b, const Renames& renamed) {
    SCOPED_TRACE("light " + a->Name());
    EXPECT_EQ(Saved(renamed, a->Name()), b->Name());
    EXPECT_EQ(a->GetType(), b->GetType());
    EXPECT_EQ(a->GetColor(), b->GetColor());
    const float pv[] = {a->GetConstantAttenuation(), a->GetLinearAttenuation(), a->GetQuadraticAttenuation(),
                        a->GetPenumbra(), a->GetRange()};
    const float qv[] = {b->GetConstantAttenuation(), b->GetLinearAttenuation(), b->GetQuadraticAttenuation(),
                        b->GetPenumbra(), b->GetRange()};
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(Near(pv[k], qv[k])) << k << ": " << pv[k] << " vs " << qv[k];
    ASSERT_EQ(a->EnableFrame() != nullptr, b->EnableFrame() != nullptr);
    if (a->EnableFrame()) {
        EXPECT_EQ(Saved(renamed, a->EnableFrame()->Name()), b->EnableFrame()->Name());
    }
}

// Same frame tree: names (those changed by the save as given), transforms,
// the mesh builders among the visuals with their geometry, looks and wraps,
// and the lights.
void ExpectSameFrame(IDirect3DRMFrame* a, IDirect3DRMFrame* b, const Renames& renamed = {}) {
    SCOPED_TRACE("frame " + a->Name());
    EXPECT_EQ(Saved(renamed, a->Name()), b->Name());
    D3DRMMATRIX4D p, q;
    a->GetTransform(p);
    b->GetTransform(q);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(Near(p[r][c], q[r][c])) << r << "," << c;

    std::vector<IDirect3DRMMeshBuilder*> x, y;
    for (const auto& v : a->Visuals())
        if (auto* builder = AsBuilder(v.Get()); builder && builder->GetFaceCount() > 0) x.push_back(builder);
    for (const auto& v : b->Visuals())
        if (auto* builder = AsBuilder(v.Get())) y.push_back(builder);
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(Saved(renamed, x[i]->Name()), y[i]->Name());
        ExpectSameBuilder(x[i], y[i], "builder " + x[i]->Name());
    }
    ASSERT_EQ(a->Lights().size(), b->Lights().size());
    // Lights and children are compared by position, so the loader must keep the saved order.
    for (std::size_t i = 0; i < a->Lights().size(); ++i) ExpectSameLight(a->Lights()[i].Get(), b->Lights()[i].Get(), renamed);
    ASSERT_EQ(a->Children().size(), b->Children().size());
    for (std::size_t i = 0; i < a->Children().size(); ++i)
        ExpectSameFrame(a->Children()[i].Get(), b->Children()[i].Get(), renamed);
}

}  // namespace

// A scene with what a user makes: transforms, a builder with a material,
// face colours, a texture, texture coordinates and normals shared by two
// frames, a second builder whose name differs only by case and names no
// reader would take back as they are (all saved under safe, unique names),
// an unnamed frame and builder, lights with every value set and an enable
// frame (one on a frame whose name is too long for the record reader), and
// a wrap.
TEST_F(SceneWriterTest, RoundTripOfABuiltScene) {
    // The search path lets brick.bmp below be found both when it is created and when the saved
    // file is loaded.
    const std::string textures = std::string(QUORREL_SOURCE_DIR) + "/samples/Textures";
    rm->AddSearchPath(textures.c_str());
    auto scene = Frame(root.Get(), "The_Scene");
    auto box = Frame(scene.Get(), "Box");
    // Scale, then rotation, then translation, with a large z to exercise exponent form in the
    // matrix.
    box->AddScale(D3DRMCOMBINE_REPLACE, 1.5f, 1, 0.5f);
    box->AddRotation(D3DRMCOMBINE_AFTER, 0, 1, 0, 0.7f);
    box->AddTranslation(D3DRMCOMBINE_AFTER, 2, -3.25f, 1234567);
    auto twin = Frame(scene.Get(), "My Twin");
    auto anonymous = Frame(twin.Get(), nullptr);

    auto builder = Builder("Box", 4);
    RefPtr<IDirect3DRMMaterial> material;
    rm->CreateMaterial(5, material.Put());
    material->SetSpecular(0.125f, 0.25f, 0.5f);
    material->SetEmissive(0.1f, 0, 0.3f);
    builder->SetMaterial(material.Get());
    RefPtr<IDirect3DRMTexture> brick;
    ASSERT_EQ(rm->LoadTexture("brick.bmp", brick.Put()), D3DRM_OK);
    RefPtr<IDirect3DRMFace> face;
    builder->GetFace(1, face.Put());
    face->SetTexture(brick.Get());
    face->SetColor(0xFF336699u);
    // Vertices 0 to 5 get u = 0, 0.25, up to 1.25 and a small v of 0.001.
    for (DWORD v = 0; v < 6; ++v) builder->SetTextureCoordinates(v, 0.25f * static_cast<float>(v), 0.001f);
    builder->GenerateNormals();
    box->AddVisual(builder.Get());
    twin->AddVisual(builder.Get());
    auto clash = Builder("box", 2);
    auto numbered = Builder("2nd", 1);
    twin->AddVisual(numbered.Get());
    TWrap& wrap = Wrap(clash.Get());
    wrap.type = D3DRMWRAP_CYLINDER;
    // Moves the wrap off its defaults in origin, direction, up, scale and origin values before
    // applying it again.
    wrap.oy = 0.5f, wrap.dz = 1, wrap.dy = 0, wrap.uy = 1, wrap.uz = 0, wrap.su = 2, wrap.ov = -0.25f;
    wrap.Apply();
    twin->AddVisual(clash.Get());
    anonymous->AddVisual(Builder(nullptr, 3).Get());

    RefPtr<IDirect3DRMLight> spot, sun;
    rm->CreateLightRGB(D3DRMLIGHT_SPOT, 0.25f, 0.5f, 0.75f, spot.Put());
    spot->SetName("Spot {1}");
    spot->SetConstantAttenuation(0.5f);
    spot->SetLinearAttenuation(0.005f);
    spot->SetQuadraticAttenuation(0.0001f);
    spot->SetPenumbra(0.7f);
    spot->SetRange(1234567);
    spot->SetEnableFrame(twin.Get());
    box->AddLight(spot.Get());
    rm->CreateLightRGB(D3DRMLIGHT_DIRECTIONAL, 1, 1, 1, sun.Put());
    sun->SetName("Sun");
    // 300 characters: the frame is saved under its first 253, and the sun's record must still find
    // that frame.
    const std::string longName(300, 'L');
    auto far = Frame(scene.Get(), longName.c_str());
    far->AddLight(sun.Get());

    const std::string file = Path("built.x");
    TSaveReport report;
    ASSERT_EQ(SaveSceneFile(scene.Get(), file.c_str(), D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL | D3DRMXOFSAVE_TEMPLATES,
                            &report),
              D3DRM_OK)
        << report.message;
    // Every object in this scene can be written, so nothing is reported.
    EXPECT_TRUE(report.leftOut.empty());

    RefPtr<IDirect3DRMFrame> loaded;
    rm->CreateFrame(nullptr, loaded.Put());
    // LastXofError is printed only if the load fails.
    ASSERT_EQ(LoadSceneFile(loaded.Get(), file.c_str(), LoadTextureCallback), D3DRM_OK) << LastXofError();
    ASSERT_EQ(loaded->Children().size(), 1u);
    // Each original name is mapped to the one it should carry in the file: made unique, made safe
    // or cut.
    ExpectSameFrame(scene.Get(), loaded->Children()[0].Get(),
                    {{"box", "box_2"},
                     {"My Twin", "My_Twin"},
                     {"2nd", "_2nd"},
                     {"Spot {1}", "Spot__1_"},
                     {longName, longName.substr(0, 253)}});
    // Neither the save nor the load may prompt.
    EXPECT_TRUE(ui.asked.empty());
}

// Every kind of name the file holds (frames, builders, {name} references,
// lights, the frame names in light records, wrap records) under awkward
// names: each object comes back under its saved name, at its place, with
// its light and its wrap. Frames and builders clash by case with earlier
// ones and with a name the writer itself makes unique ("box_2").
TEST_F(SceneWriterTest, AwkwardNamesFindTheirObjectsAgain) {
    // Each row names a frame and its builder; BOX_2 becomes BOX_2_2 because box has already been
    // renamed box_2. The bytes above ASCII in the last name are kept unchanged.
    const struct {
        const char* name;
        const char* saved;  // frame and builder; lights are only made safe
    } kCases[] = {
        {"Box", "Box"},
        {"box", "box_2"},
        {"BOX_2", "BOX_2_2"},
        {"My Box", "My_Box"},
        {"say \"hi\"", "say__hi_"},
        {"{a};b,c<d>", "_a__b_c_d_"},
        {"a/b#c", "a_b_c"},
        {"2nd", "_2nd"},
        {"template", "template_"},
        {"QR_Light", "QR_Light_"},
        {"QR_Wrap", "QR_Wrap_"},
        {"Gr\xc3\xbc\xc3\x9f""e", "Gr\xc3\xbc\xc3\x9f""e"},
    };
    auto scene = Frame(root.Get(), "The_Scene");
    Renames renamed;
    for (const auto& c : kCases) {
        auto frame = Frame(scene.Get(), c.name);
        auto builder = Builder(c.name, 2);
        frame->AddVisual(builder.Get());
        // Each builder gets a sphere wrap, so every wrap record must name its renamed builder.
        TWrap& wrap = Wrap(builder.Get());
        wrap.type = D3DRMWRAP_SPHERE;
        wrap.Apply();
        RefPtr<IDirect3DRMLight> light;
        rm->CreateLightRGB(D3DRMLIGHT_POINT, 1, 0.5f, 0.25f, light.Put());
        const std::string lightName = std::string(c.name) + " lamp";
        light->SetName(lightName.c_str());
        light->SetEnableFrame(frame.Get());
        frame->AddLight(light.Get());
        // Frames and builders take the listed saved name, while lights are only made safe, not
        // unique.
        renamed[c.name] = c.saved;
        renamed[lightName] = XofSafeName(lightName);
    }
    const std::string file = Path("names.x");
    TSaveReport report;
    ASSERT_EQ(SaveSceneFile(scene.Get(), file.c_str(), D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL, &report), D3DRM_OK)
        << report.message;
    EXPECT_TRUE(report.leftOut.empty());

    RefPtr<IDirect3DRMFrame> loaded;
    rm->CreateFrame(nullptr, loaded.Put());
    // No texture callback: these builders have no textures.
    ASSERT_EQ(LoadSceneFile(loaded.Get(), file.c_str(), nullptr), D3DRM_OK) << LastXofError();
    ASSERT_EQ(loaded->Children().size(), 1u);
    ExpectSameFrame(scene.Get(), loaded->Children()[0].Get(), renamed);
}

// The bundled sample: load, save, load gives the same scene, and saving
// that again gives the same bytes.
TEST_F(SceneWriterTest, RoundTripOfTheSample) {
    const std::string textures = std::string(QUORREL_SOURCE_DIR) + "/samples/Textures";
    rm->AddSearchPath(textures.c_str());
    const std::string sample = std::string(QUORREL_SOURCE_DIR) + "/samples/Default.x";
    ASSERT_EQ(LoadSceneFile(root.Get(), sample.c_str(), LoadTextureCallback), D3DRM_OK);
    ASSERT_EQ(root->Children().size(), 1u);
    IDirect3DRMFrame* original = root->Children()[0].Get();

    // With and without the templates (the reader then meets the records'
    // templates undeclared).
    for (D3DRMSAVEOPTIONS options : {D3DRMXOFSAVE_ALL | D3DRMXOFSAVE_TEMPLATES, D3DRMXOFSAVE_ALL}) {
        SCOPED_TRACE(options);
        const std::string first = Path("first.x"), second = Path("second.x");
        ASSERT_EQ(SaveSceneFile(original, first.c_str(), D3DRMXOF_TEXT, options), D3DRM_OK);
        RefPtr<IDirect3DRMFrame> loaded;
        rm->CreateFrame(nullptr, loaded.Put());
        ASSERT_EQ(LoadSceneFile(loaded.Get(), first.c_str(), LoadTextureCallback), D3DRM_OK) << LastXofError();
        ASSERT_EQ(loaded->Children().size(), 1u);
        ExpectSameFrame(original, loaded->Children()[0].Get());

        ASSERT_EQ(SaveSceneFile(loaded->Children()[0].Get(), second.c_str(), D3DRMXOF_TEXT, options), D3DRM_OK);
        // Saving the loaded copy must reproduce the first file byte for byte.
        EXPECT_EQ(ReadFile(first), ReadFile(second));
    }
    EXPECT_TRUE(ui.asked.empty());
}

// A new file gets the usual permissions (not the temporary file's 0600); a
// symbolic link stays a link to the replaced file.
TEST_F(SceneWriterTest, NewFilesAndLinks) {
    auto scene = ExampleScene();
    const std::string fresh = Path("fresh.x");
    ASSERT_EQ(SaveSceneFile(scene.Get(), fresh.c_str(), D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL), D3DRM_OK);
    // umask can only be read by setting it, so it is set to 0 and then put straight back.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    // With a mask of 022 this expects 0644.
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);

    const std::string real = Path("real.x"), link = Path("link.x");
    WriteFile(real, "old");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ASSERT_EQ(SaveSceneFile(scene.Get(), link.c_str(), D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL), D3DRM_OK);
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    // lstat looks at the link itself, which must still be a link after the save.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(real), ReadFile(fresh));
    // Only fresh.x, real.x and link.x remain, so no temporary file is left behind.
    EXPECT_EQ(FolderEntries(folder).size(), 3u);
}

TEST_F(SceneWriterTest, SaveIntoAMissingFolderFails) {
    auto scene = ExampleScene();
    const std::string target = Path("missing/scene.x");
    TSaveReport report;
    EXPECT_EQ(SaveSceneFile(scene.Get(), target.c_str(), D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL, &report),
              D3DRMERR_BADFILE);
    // The message carries both the path and the system's text for a missing entry.
    EXPECT_NE(report.message.find(target), std::string::npos) << report.message;
    EXPECT_NE(report.message.find(std::strerror(ENOENT)), std::string::npos) << report.message;
    // The failed save leaves nothing in the folder.
    EXPECT_TRUE(FolderEntries(folder).empty());
}

// A full and then a read-only file system for real: a small tmpfs in a
// mount namespace of this test's own.
TEST_F(SceneWriterTest, FailedSavesKeepTheOldFile) {
    const std::string fs = Path("fs");
    ASSERT_EQ(mkdir(fs.c_str(), 0755), 0);
    // A private mount namespace with private propagation keeps the 64 KB tmpfs from showing
    // outside this process; without root it cannot be made, and the test is skipped.
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", fs.c_str(), "tmpfs", 0, "size=64k") != 0) {
        rmdir(fs.c_str());
        GTEST_SKIP() << "cannot mount a private tmpfs here (needs root): " << std::strerror(errno);
    }
    const std::string target = fs + "/scene.x";
    const std::string old = "xof 0302txt 0064\r\nthe old scene\r\n";
    WriteFile(target, old);
    chmod(target.c_str(), 0640);

    auto big = Frame(root.Get(), "Big");
    // A 4000-face strip produces far more than 64 KB of text, so the write must run out of space.
    big->AddVisual(Builder("Strip", 4000).Get());
    TSaveReport report;
    EXPECT_EQ(SaveSceneFile(big.Get(), target.c_str(), D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL, &report), D3DRMERR_BADFILE);
    EXPECT_NE(report.message.find(target), std::string::npos) << report.message;
    EXPECT_NE(report.message.find(std::strerror(ENOSPC)), std::string::npos) << report.message;
    EXPECT_EQ(ReadFile(target), old);
    // The old content and its single directory entry survive the failed save.
    EXPECT_EQ(FolderEntries(fs), std::vector<std::string>{"scene.x"});

    // A save that fits replaces the file and keeps its permissions.
    auto scene = ExampleScene();
    ASSERT_EQ(SaveSceneFile(scene.Get(), target.c_str(), D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL), D3DRM_OK);
    EXPECT_EQ(ReadFile(target), Text(scene.Get(), D3DRMXOFSAVE_ALL, true));
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The replacement takes on the old file's 0640 permissions rather than the usual ones.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const std::string saved = ReadFile(target);

    // Remounting read-only makes the next save fail on the file system itself.
    ASSERT_EQ(mount(nullptr, fs.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k"), 0) << std::strerror(errno);
    report = {};
    EXPECT_EQ(SaveFrameFile(scene.Get(), target.c_str(), D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL, &report),
              D3DRMERR_BADFILE);
    EXPECT_NE(report.message.find(std::strerror(EROFS)), std::string::npos) << report.message;
    EXPECT_EQ(ReadFile(target), saved);
    EXPECT_EQ(FolderEntries(fs), std::vector<std::string>{"scene.x"});

    // A lazy unmount detaches the tmpfs so TearDown can remove its folder.
    umount2(fs.c_str(), MNT_DETACH);
}
