/*
 * Checks the readers of the two extension records, QR_Light and QR_Wrap, by feeding them text laid
 * out as the scene writer prints it. The fixture builds a small engine scene: a root frame, a
 * child frame showing a one-triangle mesh builder, and a scripted UI installed for the test's
 * span. ReadLights and ReadWraps each take a TTextCursor over the text plus the engine targets,
 * while ReadSceneExtensions runs both passes over a whole text. Each test then looks at the
 * frames' lights and the builder's app data to see what a pass attached, kept or dropped.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "error/ScriptedUi.h"
#include "scene/Clear.h"
#include "scene/Wraps.h"
#include "xfile/SceneReader.h"

namespace {

// Numbers as the scene writer prints them (printf "%#g").
std::string Num(double v) {
    // "%#g" keeps the decimal point and trailing zeros at six significant digits: 0.5 gives
    // "0.500000", 10 gives "10.0000" and 1234567 gives "1.23457e+06".
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%#g", v);
    return buffer;
}

// Defaults are attenuation 1, 0, 0, white, penumbra 0.5 and range 10, with empty name, frame and
// enable strings, so a record left at the defaults names no frame.
struct LightValues {
    std::string name, frame, enable;
    int type = 1;
    double att[3] = {1, 0, 0};
    double rgb[3] = {1, 1, 1};
    double penumbra = 0.5, range = 10;
};

// A QR_Light data object in the writer's exact layout.
std::string LightRecord(const LightValues& l) {
    // Each line ends in CRLF, the frame and enable names are quoted strings, and each three-number
    // vector (attenuation, colour) closes with ";;".
    return "QR_Light " + l.name + " {\r\n \"" + l.frame + "\";\r\n \"" + l.enable + "\";\r\n " +
           std::to_string(l.type) + ";\r\n " + Num(l.att[0]) + "; " + Num(l.att[1]) + "; " +
           Num(l.att[2]) + ";;\r\n " + Num(l.rgb[0]) + "; " + Num(l.rgb[1]) + "; " +
           Num(l.rgb[2]) + ";;\r\n " + Num(l.penumbra) + ";\r\n " + Num(l.range) + ";\r\n}\r\n";
}

// v holds origin, direction and up as three triples, then the two origin values on one line and
// the two scale values on the last; the reference frame string is always written empty.
std::string WrapRecord(const std::string& builder, int type, const float v[13]) {
    std::string s = "QR_Wrap " + builder + " {\r\n \"\";\r\n " + std::to_string(type) + ";\r\n ";
    // Separator printed after each of the 13 numbers, so each triple closes with ";;" and the
    // pairs share a line.
    const char* seps[13] = {"; ", "; ", ";;\r\n ", "; ", "; ", ";;\r\n ", "; ", "; ",
                            ";;\r\n ", "; ", ";\r\n ", "; ", ";\r\n"};
    for (int i = 0; i < 13; ++i) s += Num(v[i]) + seps[i];
    return s + "}\r\n";
}

// Template declarations as the writer emits them with the templates option; some tests prepend
// them and others feed records with no declarations at all.
const char* const kTemplates =
    "template QR_Light {\r\n <F3BBF980-7B14-11d1-BFE2-444553540000>\r\n STRING   FrameName;\r\n"
    " STRING   EnableFrameName;\r\n BYTE     LightType;\r\n Vector   Attenuation;\r\n"
    " ColorRGB Color;\r\n DOUBLE   Penumbra;\r\n DOUBLE   Range;\r\n}\r\n\r\n"
    "template QR_Wrap {\r\n <2557EAA0-35E4-11D2-AB8B-444553540000>\r\n STRING   BuilderName;\r\n"
    " STRING   RefFrameName;\r\n BYTE     WrapType;\r\n Vector   Origin;\r\n"
    " Vector   Direction;\r\n Vector   Up;\r\n FLOAT    OriginU;\r\n FLOAT    OriginV;\r\n"
    " FLOAT    ScaleU;\r\n FLOAT    ScaleV;\r\n}\r\n\r\n";

class ReaderTest : public ::testing::Test {
protected:
    // SetUi comes first so any prompt raised while building the scene reaches the scripted UI.
    // RdLampFrame is a child of RdScene and shows the builder RdBox, so records can name a frame,
    // a non-frame object or a builder.
    void SetUp() override {
        previous_ = SetUi(&ui);
        Direct3DRMCreate(rm.Put());
        rm->CreateFrame(nullptr, scene.Put());
        scene->SetName("RdScene");
        rm->CreateFrame(scene.Get(), lamp.Put());
        lamp->SetName("RdLampFrame");
        rm->CreateMeshBuilder(builder.Put());
        builder->AddVertex(0, 0, 0);
        builder->AddVertex(1, 0, 0);
        builder->AddVertex(0, 0, 1);
        const DWORD corners[] = {0, 1, 2};
        builder->AddFaceIndices(3, corners, nullptr, nullptr);
        builder->SetName("RdBox");
        lamp->AddVisual(builder.Get());
    }
    // Restores whichever UI was installed before, so the scripted one never outlives the fixture.
    void TearDown() override { SetUi(previous_); }

    // Lookup targets built from the engine alone, with the second argument left null.
    TRecordTargets Targets() const { return TRecordTargets(rm.Get(), nullptr); }

    // Returns null for an index past the frame's lights, so a missing light fails an expectation
    // instead of indexing out of range.
    IDirect3DRMLight* LightOf(IDirect3DRMFrame* frame, std::size_t i) {
        return i < frame->Lights().size() ? frame->Lights()[i].Get() : nullptr;
    }

    ScriptedUi ui;
    RefPtr<IDirect3DRM> rm;
    RefPtr<IDirect3DRMFrame> scene, lamp;
    RefPtr<IDirect3DRMMeshBuilder> builder;

private:
    TUi* previous_ = nullptr;
};

}  // namespace

TEST_F(ReaderTest, LightsRoundTripWithEveryValue) {
    LightValues spot;
    spot.name = "RdSpot";
    spot.frame = "RdLampFrame";
    spot.enable = "RdScene";
    spot.type = D3DRMLIGHT_SPOT;
    spot.att[0] = 0.75, spot.att[1] = 0.005, spot.att[2] = 1e-05;  // 0.00500000, 1.00000e-05
    spot.rgb[0] = 1, spot.rgb[1] = 0.5, spot.rgb[2] = 0.25;
    spot.penumbra = 0.8;
    spot.range = 1234567;  // written 1.23457e+06
    LightValues ambient;
    ambient.name = "RdAmbient";
    ambient.frame = "RdScene";
    ambient.type = D3DRMLIGHT_AMBIENT;
    ambient.rgb[0] = ambient.rgb[1] = ambient.rgb[2] = 0.2;

    // A whole file: the magic line, the templates, the header object, the writer's comment line
    // and then the two records.
    const std::string text = std::string("xof 0302txt 0064\r\n") + kTemplates +
                             "Header {1; 0; 1;}\r\n#Additional data for Quorrel:\r\n" +
                             LightRecord(spot) + LightRecord(ambient);
    TTextCursor cursor{text};
    EXPECT_EQ(ReadLights(cursor, Targets()), D3DRM_OK);

    // The spot names RdLampFrame, so it hangs there, and its enable frame resolves by name to the
    // scene frame.
    ASSERT_EQ(lamp->Lights().size(), 1u);
    IDirect3DRMLight* l = LightOf(lamp.Get(), 0);
    EXPECT_EQ(ObjectName(l), "RdSpot");
    EXPECT_EQ(l->GetType(), D3DRMLIGHT_SPOT);
    EXPECT_EQ(l->EnableFrame(), scene.Get());
    EXPECT_FLOAT_EQ(l->GetConstantAttenuation(), 0.75f);
    EXPECT_FLOAT_EQ(l->GetLinearAttenuation(), 0.005f);
    EXPECT_FLOAT_EQ(l->GetQuadraticAttenuation(), 1e-05f);
    // Colour channels come back through a packed colour, so up to one step of 1/255 is allowed.
    EXPECT_NEAR(D3DRMColorGetGreen(l->GetColor()), 0.5f, 1.0f / 255);
    EXPECT_NEAR(D3DRMColorGetBlue(l->GetColor()), 0.25f, 1.0f / 255);
    EXPECT_FLOAT_EQ(l->GetPenumbra(), 0.8f);
    EXPECT_FLOAT_EQ(l->GetRange(), 1234570.0f);  // six significant digits
    ASSERT_EQ(scene->Lights().size(), 1u);
    EXPECT_EQ(LightOf(scene.Get(), 0)->GetType(), D3DRMLIGHT_AMBIENT);
    // The ambient record's enable string is empty, which leaves the light with no enable frame.
    EXPECT_EQ(LightOf(scene.Get(), 0)->EnableFrame(), nullptr);
}

// LF endings, '#' and '//' comment lines between fields, several fields on one line and an
// exponent number. The name "My Lamp" is expected back as "MyLamp", and type 3 as a directional
// light.
TEST_F(ReaderTest, CommentsBetweenFieldsAndSpacesInNames) {
    const std::string text =
        "QR_Light My Lamp {\n"
        "# the frame\n \"RdLampFrame\";\n"
        "// no enable frame\n \"\"; 3;\n"
        " 1.0; # constant\n 0.5; 0.0;;\n"
        " 0.0; 1.0; 0.0;; # green\n 0.1; 2.5e+01;\n"
        "}\n";
    TTextCursor cursor{text};
    EXPECT_EQ(ReadLights(cursor, Targets()), D3DRM_OK);
    ASSERT_EQ(lamp->Lights().size(), 1u);
    IDirect3DRMLight* l = LightOf(lamp.Get(), 0);
    EXPECT_EQ(ObjectName(l), "MyLamp");
    EXPECT_EQ(l->GetType(), D3DRMLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(l->GetLinearAttenuation(), 0.5f);
    EXPECT_FLOAT_EQ(D3DRMColorGetGreen(l->GetColor()), 1.0f);
    EXPECT_FLOAT_EQ(l->GetRange(), 25.0f);
}

// Each case is a record that cannot be placed: an empty frame name, an unknown frame, a builder's
// name or a type out of range. The pass still returns OK and attaches nothing.
TEST_F(ReaderTest, UnresolvedRecordsAreDroppedWithoutError) {
    LightValues base;
    base.name = "RdL";
    const struct {
        const char* label;
        const char* frame;
        int type;
    } kCases[] = {
        {"no frame name", "", 1},
        {"unknown frame", "RdNoSuchFrame", 1},
        {"names a builder, not a frame", "RdBox", 1},
        {"invalid light type", "RdLampFrame", 9},
    };
    // Both frames are checked after every case, so a light leaked by one case also fails each
    // later one.
    for (const auto& c : kCases) {
        LightValues l = base;
        l.frame = c.frame;
        l.type = c.type;
        const std::string text = LightRecord(l);
        TTextCursor cursor{text};
        EXPECT_EQ(ReadLights(cursor, Targets()), D3DRM_OK) << c.label;
        EXPECT_TRUE(lamp->Lights().empty()) << c.label;
        EXPECT_TRUE(scene->Lights().empty()) << c.label;
    }
}

// Four wraps: two name the builder (the second with a space inside), one names no object and one
// is empty. Only the second's values and type should remain on the builder.
TEST_F(ReaderTest, WrapsAreAttachedAppliedAndTheLastOneStays) {
    const float first[13] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1};
    const float second[13] = {1, 2, 3, 0, 0, 1, 0, 1, 0, 0.5f, 0.25f, 2, 1e-05f};
    const std::string text = std::string(kTemplates) + WrapRecord("RdBox", 0, first) +
                             WrapRecord("Rd Box", 1, second) +  // spaces dropped: RdBox
                             WrapRecord("RdMissing", 0, first) + WrapRecord("", 0, first);
    TTextCursor cursor{text};
    EXPECT_EQ(ReadWraps(cursor, Targets()), D3DRM_OK);
    // Records naming a missing builder or no builder are dropped without any prompt.
    EXPECT_TRUE(ui.asked.empty());

    // The wrap record lives in the builder's app data, reached through GetTAppData.
    TAppData* app = GetTAppData(builder.Get());
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(app->Wrap);
    const TWrap& w = *app->Wrap;
    EXPECT_EQ(w.type, 1);
    const float got[13] = {w.ox, w.oy, w.oz, w.dx, w.dy, w.dz, w.ux, w.uy, w.uz,
                           w.ou, w.ov, w.su, w.sv};
    for (int i = 0; i < 13; ++i) EXPECT_FLOAT_EQ(got[i], second[i]) << i;
    EXPECT_EQ(w.IObject, builder.Get());
    EXPECT_EQ(w.IFrameRef, nullptr);
    ASSERT_TRUE(w.IWrap);
    // Wrap type 1, from the second record, must give the engine a cylinder wrap.
    EXPECT_EQ(w.IWrap->GetParams().type, D3DRMWRAP_CYLINDER);

    // The record dies with its builder and releases its engine wrap.
    bool wrapGone = false;
    // The callback sets the flag when the engine wrap is destroyed. Removing the builder from its
    // frame and dropping the test's reference should destroy the builder and, with it, release the
    // wrap.
    w.IWrap->AddDestroyCallback([](IDirect3DRMObject*, void* f) { *static_cast<bool*>(f) = true; },
                                &wrapGone);
    lamp->DeleteVisual(builder.Get());
    builder = nullptr;
    EXPECT_TRUE(wrapGone);
}

TEST_F(ReaderTest, AMissingClosingBraceFailsTheFile) {
    LightValues good;
    good.name = "RdGood";
    good.frame = "RdLampFrame";
    std::string whole = LightRecord(good);
    const float v[13] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1};
    // The file ends inside a second light: the first stays, wraps are not read.
    const std::string text = whole + WrapRecord("RdBox", 0, v) +
                             whole.substr(0, whole.size() - 12);
    // The cut removes the last 12 bytes of the third record, leaving its range as a bare "1" with
    // no closing brace. The light pass fails on it, so the whole-light record before it stays, but
    // the wrap pass never applies the wrap.
    EXPECT_EQ(ReadSceneExtensions(text), D3DRMERR_BADFILE);
    EXPECT_EQ(lamp->Lights().size(), 1u);
    EXPECT_EQ(GetTAppData(builder.Get()), nullptr);

    // A wrap record cut short fails the wrap pass the same way.
    const std::string wrap = WrapRecord("RdBox", 0, v);
    // Dropping 3 bytes removes exactly the closing "}\r\n".
    const std::string cut = wrap.substr(0, wrap.size() - 3);
    TTextCursor cursor{cut};
    EXPECT_EQ(ReadWraps(cursor, Targets()), D3DRMERR_BADFILE);
}

// A frame whose name begins like the light keyword, with no record anywhere, must leave both
// frames without lights.
TEST_F(ReaderTest, TextWithoutExtensionDataChangesNothing) {
    const std::string text =
        "xof 0302txt 0064\nHeader { 1; 0; 1; }\nFrame QR_Lights {\n FrameTransformMatrix {\n"
        "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n }\n}\n";
    EXPECT_EQ(ReadSceneExtensions(text), D3DRM_OK);
    EXPECT_TRUE(lamp->Lights().empty());
    EXPECT_TRUE(scene->Lights().empty());
}

// Cutting a file of records anywhere gives success or D3DRMERR_BADFILE,
// never a crash, a wrap applied from half a record, or a failure prompt.
TEST_F(ReaderTest, EveryPrefixOfARecordFileIsReadSafely) {
    LightValues l;
    l.name = "RdCut";
    l.frame = "RdLampFrame";
    l.enable = "RdScene";
    const float v[13] = {1, 2, 3, 0, 0, 1, 0, 1, 0, 0.5f, 0.25f, 2, 4.5f};
    const std::string text = "# lights\n" + LightRecord(l) + WrapRecord("RdBox", 1, v);
    // n runs from 0 to the full length, so every cut point is tried, including the empty text.
    for (std::size_t n = 0; n <= text.size(); ++n) {
        const HRESULT hr = ReadSceneExtensions(std::string_view(text).substr(0, n));
        EXPECT_TRUE(hr == D3DRM_OK || hr == D3DRMERR_BADFILE) << n;
        // Any wrap present must carry the last value, 4.5, which only a fully read record
        // supplies.
        if (TAppData* app = GetTAppData(builder.Get())) {
            // Only a whole record gets as far as the wrap.
            EXPECT_FLOAT_EQ(app->Wrap->sv, 4.5f) << n;
        }
    }
    EXPECT_TRUE(ui.asked.empty());
    // The uncut text must read cleanly and attach the wrap.
    EXPECT_EQ(ReadSceneExtensions(text), D3DRM_OK);
    EXPECT_NE(GetTAppData(builder.Get()), nullptr);
}
