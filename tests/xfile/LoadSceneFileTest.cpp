/*
 * Tests LoadSceneFile, which loads an .x scene under a given frame and then reads extra records
 * from the file's text that add lights and texture wraps to the loaded objects. Each test starts
 * from a fresh engine and root frame, with a ScriptedUi catching reported errors. Find and
 * BuilderOf walk the loaded tree. The cases cover bad arguments, unreadable files, plain files,
 * names shared between kinds, records far into a large file, and the bundled sample with its
 * textures.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "error/ScriptedUi.h"
#include "scene/Clear.h"
#include "scene/TextureCallback.h"
#include "scene/Wraps.h"
#include "xfile/SceneReader.h"

namespace {

class LoadSceneFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetUi(&ui);
        Direct3DRMCreate(rm.Put());
        rm->CreateFrame(nullptr, root.Put());
    }
    void TearDown() override { SetUi(previous_); }

    // Paths are built under the test data directory passed in by the build as a macro.
    static std::string Data(const char* name) { return std::string(QUORREL_TEST_DATA) + "/" + name; }

    // The frame named name anywhere below from (borrowed), or null.
    static IDirect3DRMFrame* Find(IDirect3DRMFrame* from, const std::string& name) {
        // Depth-first, checking the frame itself before its children, so the first match in that
        // order wins. Frames reachable only as visuals are not searched.
        if (from->Name() == name) return from;
        for (const auto& child : from->Children())
            if (IDirect3DRMFrame* f = Find(child.Get(), name)) return f;
        return nullptr;
    }

    static IDirect3DRMMeshBuilder* BuilderOf(IDirect3DRMFrame* frame) {
        for (const auto& v : frame->Visuals())
            if (auto* b = dynamic_cast<IDirect3DRMMeshBuilder*>(v.Get())) return b;
        return nullptr;
    }

    ScriptedUi ui;
    RefPtr<IDirect3DRM> rm;
    RefPtr<IDirect3DRMFrame> root;

private:
    TUi* previous_ = nullptr;
};

}  // namespace

TEST_F(LoadSceneFileTest, ArgumentsAndEngineFailures) {
    EXPECT_EQ(LoadSceneFile(nullptr, Data("scene.x").c_str(), nullptr), D3DRMERR_BADVALUE);
    EXPECT_EQ(LoadSceneFile(root.Get(), nullptr, nullptr), D3DRMERR_BADVALUE);
    EXPECT_EQ(LoadSceneFile(root.Get(), Data("missing.x").c_str(), nullptr),
              D3DRMERR_FILENOTFOUND);
    // None of these failures may leave a partial tree under the root.
    EXPECT_TRUE(root->Children().empty());
}

// A pipe named as a scene (nothing writing to it) is refused at once: no
// reader may wait for a writer that never comes.
TEST_F(LoadSceneFileTest, APipeIsRefusedWithoutWaiting) {
    const std::string path = testing::TempDir() + "/scene_pipe.x";
    std::remove(path.c_str());
    // A named pipe with no writer would block an ordinary read, so a prompt not-found return shows
    // the loader never waits on it.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(LoadSceneFile(root.Get(), path.c_str(), nullptr), D3DRMERR_FILENOTFOUND);
    EXPECT_TRUE(root->Children().empty());
    std::remove(path.c_str());
}

TEST_F(LoadSceneFileTest, LoadsFramesThenLightsAndWraps) {
    ASSERT_EQ(LoadSceneFile(root.Get(), Data("scene.x").c_str(), nullptr), D3DRM_OK);
    IDirect3DRMFrame* scene = Find(root.Get(), "XsScene");
    IDirect3DRMFrame* holder = Find(root.Get(), "XsHolder");
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(holder, nullptr);

    ASSERT_EQ(holder->Lights().size(), 1u);  // the orphan record made nothing
    IDirect3DRMLight* light = holder->Lights()[0].Get();
    EXPECT_EQ(light->Name(), "XsSpot");
    EXPECT_EQ(light->GetType(), D3DRMLIGHT_SPOT);
    // The light hangs on the holder but its enable frame is the scene frame, and the scene frame
    // itself must carry no light.
    EXPECT_EQ(light->EnableFrame(), scene);
    EXPECT_FLOAT_EQ(light->GetLinearAttenuation(), 0.005f);
    // Colour channels are stored as 8-bit values, so red is checked to within one step of 1/255.
    EXPECT_NEAR(D3DRMColorGetRed(light->GetColor()), 0.25f, 1.0f / 255);
    EXPECT_FLOAT_EQ(light->GetPenumbra(), 0.7f);
    EXPECT_FLOAT_EQ(light->GetRange(), 1234570.0f);
    EXPECT_TRUE(scene->Lights().empty());

    IDirect3DRMMeshBuilder* tri = BuilderOf(holder);
    ASSERT_NE(tri, nullptr);
    TAppData* app = GetTAppData(tri);
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(app->Wrap);
    EXPECT_EQ(app->Wrap->type, D3DRMWRAP_SPHERE);
    EXPECT_FLOAT_EQ(app->Wrap->dz, 1.0f);
    EXPECT_FLOAT_EQ(app->Wrap->ou, 0.5f);
    EXPECT_FLOAT_EQ(app->Wrap->sv, 2.0f);
    // The record must be applied as well as stored, leaving an engine wrap and no reported error.
    EXPECT_TRUE(app->Wrap->IWrap);
    EXPECT_TRUE(ui.asked.empty());
}

TEST_F(LoadSceneFileTest, FileWithoutExtensionDataAddsNothing) {
    ASSERT_EQ(LoadSceneFile(root.Get(), Data("plain.x").c_str(), nullptr), D3DRM_OK);
    IDirect3DRMFrame* frame = Find(root.Get(), "XpFrame");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->Lights().empty());
    ASSERT_NE(BuilderOf(frame), nullptr);
    // Without extra records the builder gets no app data at all, not an empty one.
    EXPECT_EQ(GetTAppData(BuilderOf(frame)), nullptr);
}

// The engine's own load already refuses a file that ends inside a data
// object (and then attaches nothing); the text pass is not reached.
TEST_F(LoadSceneFileTest, FileEndingInsideARecordFails) {
    EXPECT_EQ(LoadSceneFile(root.Get(), Data("truncated.x").c_str(), nullptr), D3DRMERR_BADFILE);
}

// The bundled sample: its frames, both lights, the column's wrap and the
// floor's texture found through the Textures folder.
TEST_F(LoadSceneFileTest, SampleScene) {
    const std::string textures = std::string(QUORREL_SOURCE_DIR) + "/samples/Textures";
    // The search path lets the texture callback find the floor's texture by name in the Textures
    // folder.
    rm->AddSearchPath(textures.c_str());
    const std::string sample = std::string(QUORREL_SOURCE_DIR) + "/samples/Default.x";
    ASSERT_EQ(LoadSceneFile(root.Get(), sample.c_str(), LoadTextureCallback), D3DRM_OK);
    EXPECT_TRUE(ui.asked.empty());

    ASSERT_EQ(root->Children().size(), 1u);
    IDirect3DRMFrame* scene = root->Children()[0].Get();
    EXPECT_EQ(scene->Name(), "The_Scene");
    EXPECT_GE(scene->Children().size(), 4u);

    const struct {
        const char* frame;
        const char* light;
        D3DRMLIGHTTYPE type;
    } kLights[] = {{"Sun", "SunLight", D3DRMLIGHT_DIRECTIONAL},
                   {"Lamp", "LampLight", D3DRMLIGHT_POINT}};
    for (const auto& l : kLights) {
        IDirect3DRMFrame* frame = Find(scene, l.frame);
        ASSERT_NE(frame, nullptr) << l.frame;
        ASSERT_EQ(frame->Lights().size(), 1u) << l.frame;
        EXPECT_EQ(frame->Lights()[0]->Name(), l.light);
        EXPECT_EQ(frame->Lights()[0]->GetType(), l.type);
    }

    IDirect3DRMMeshBuilder* column = BuilderOf(Find(scene, "Column"));
    ASSERT_NE(column, nullptr);
    TAppData* app = GetTAppData(column);
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(app->Wrap);
    EXPECT_EQ(app->Wrap->type, D3DRMWRAP_CYLINDER);

    IDirect3DRMMeshBuilder* floor = BuilderOf(Find(scene, "Floor"));
    ASSERT_NE(floor, nullptr);
    RefPtr<IDirect3DRMFace> face;
    ASSERT_EQ(floor->GetFace(0, face.Put()), D3DRM_OK);
    RefPtr<IDirect3DRMTexture> texture;
    face->GetTexture(texture.Put());
    ASSERT_TRUE(texture);
    // A width of 64 shows that an image was actually read, not just a texture object made.
    EXPECT_EQ(texture->GetImage().width, 64);
}

// Every name is carried by a frame, a mesh builder and (once the lights are
// made) a light. Each record must still reach the object of its own kind
// among those just loaded: the process-wide lookup alone returns whichever
// was named last.
TEST_F(LoadSceneFileTest, NamesSharedBetweenKindsReachTheRightObjects) {
    ASSERT_EQ(LoadSceneFile(root.Get(), Data("collisions.x").c_str(), nullptr), D3DRM_OK);
    IDirect3DRMFrame* box = Find(root.Get(), "Box");
    IDirect3DRMFrame* lamp = Find(root.Get(), "Lamp");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(lamp, nullptr);

    ASSERT_EQ(box->Lights().size(), 1u);
    EXPECT_EQ(box->Lights()[0]->Name(), "Box");
    // The light named Box must end up on the frame Box, with its enable frame set to the frame
    // Lamp, not to the builder or light of that name.
    EXPECT_EQ(box->Lights()[0]->EnableFrame(), lamp);
    ASSERT_EQ(lamp->Lights().size(), 1u);
    EXPECT_EQ(lamp->Lights()[0]->GetType(), D3DRMLIGHT_DIRECTIONAL);

    const struct {
        IDirect3DRMFrame* frame;
        D3DRMWRAPTYPE type;
    } kWraps[] = {{box, D3DRMWRAP_CYLINDER}, {lamp, D3DRMWRAP_SPHERE}};
    for (const auto& w : kWraps) {
        IDirect3DRMMeshBuilder* builder = BuilderOf(w.frame);
        ASSERT_NE(builder, nullptr) << w.frame->Name();
        TAppData* app = GetTAppData(builder);
        ASSERT_TRUE(app && app->Wrap) << w.frame->Name();
        EXPECT_EQ(app->Wrap->type, w.type) << w.frame->Name();
        // IObject must be this frame's builder, and the light of the same name must have received
        // no app data, so each record reached its own kind.
        EXPECT_EQ(app->Wrap->IObject, builder) << w.frame->Name();
        EXPECT_TRUE(app->Wrap->IWrap) << w.frame->Name();
        EXPECT_EQ(GetTAppData(w.frame->Lights()[0].Get()), nullptr) << w.frame->Name();
    }
    EXPECT_TRUE(ui.asked.empty());
}

// Records far into a large file, past the first pieces the record scan
// reads, are still found and read.
TEST_F(LoadSceneFileTest, RecordsFarIntoALargeFileAreFound) {
    std::ifstream in(Data("scene.x"), std::ios::binary);
    std::string scene((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t records = scene.find("#Additional data");
    ASSERT_NE(records, std::string::npos);
    std::string padding;
    while (padding.size() < (3u << 20) / 2) padding += "// padding line of a long comment block\n";
    const std::string path = testing::TempDir() + "/far_records.x";
    std::ofstream(path, std::ios::binary) << scene.substr(0, records) << padding << padding
                                          << scene.substr(records);
    ASSERT_EQ(LoadSceneFile(root.Get(), path.c_str(), nullptr), D3DRM_OK);
    IDirect3DRMFrame* holder = Find(root.Get(), "XsHolder");
    ASSERT_NE(holder, nullptr);
    // The records behind the padding must still give the holder its light and its builder app
    // data.
    EXPECT_EQ(holder->Lights().size(), 1u);
    EXPECT_NE(GetTAppData(BuilderOf(holder)), nullptr);
    std::remove(path.c_str());
}
