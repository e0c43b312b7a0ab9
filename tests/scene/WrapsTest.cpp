/*
 * Tests TWrap, an editable set of texture-wrap values, and TAppData, reached through an engine
 * object's app-data slot. Apply builds an engine wrap from the values, applies it to IObject and
 * replaces any earlier engine wrap. Failures are reported to the UI, which the fixture swaps for a
 * ScriptedUi that records each question. AppDataDestroy, registered as a destroy callback, lets
 * the data and its wrap go with their object.
 */
#include "scene/Wraps.h"

#include <gtest/gtest.h>

#include "SceneFixtures.h"
#include "error/ScriptedUi.h"

namespace {
class WrapsTest : public ::testing::Test {
protected:
    // SetUi returns the UI installed before, so TearDown can restore it and later tests do not
    // report into a destroyed ScriptedUi.
    void SetUp() override { previous_ = SetUi(&ui); }
    void TearDown() override { SetUi(previous_); }
    ScriptedUi ui;
    RefPtr<IDirect3DRM> rm = MakeRoot();

private:
    TUi* previous_ = nullptr;
};

// Destroy callback that sets the bool its context points to, letting a test see when an engine
// object was released.
void MarkDestroyed(IDirect3DRMObject*, void* flag) { *static_cast<bool*>(flag) = true; }
}  // namespace

TEST_F(WrapsTest, NewRecordDefaults) {
    TWrap w;
    EXPECT_EQ(w.type, 0);
    const float values[] = {w.ox, w.oy, w.oz, w.dx, w.dy, w.dz, w.ux, w.uy, w.uz,
                            w.ou, w.ov, w.su, w.sv};
    // Defaults: dy, uz, su and sv are 1, everything else 0.
    const float expected[] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(values[i], expected[i]) << i;
    EXPECT_FALSE(w.IWrap);
    EXPECT_EQ(w.IObject, nullptr);
    EXPECT_EQ(w.IFrameRef, nullptr);
    w.Apply();  // no object: nothing
    EXPECT_FALSE(w.IWrap);
}

TEST_F(WrapsTest, ApplyComputesTextureCoordinatesAndReplacesTheEngineWrap) {
    auto builder = MakeTriangle(rm.Get(), "B", {0, 0, 0}, {2, 0, 0}, {0, 0, 4});
    TWrap w;
    w.IObject = builder.Get();
    w.su = 0.5f;
    w.ou = 0.25f;
    w.Apply();
    ASSERT_TRUE(w.IWrap);
    EXPECT_TRUE(ui.asked.empty());

    // The same wrap made directly gives the same coordinates.
    auto reference = MakeTriangle(rm.Get(), "R", {0, 0, 0}, {2, 0, 0}, {0, 0, 4});
    RefPtr<IDirect3DRMWrap> direct;
    // The arguments repeat the record's values (default values with ou = 0.25 and su = 0.5, no
    // reference frame), so both builders must end with the same coordinates.
    ASSERT_EQ(rm->CreateWrap(D3DRMWRAP_FLAT, nullptr, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0.25f, 0, 0.5f,
                             1, direct.Put()),
              D3DRM_OK);
    ASSERT_EQ(direct->Apply(reference.Get()), D3DRM_OK);
    for (DWORD i = 0; i < 3; ++i) {
        D3DVALUE u1, v1, u2, v2;
        builder->GetTextureCoordinates(i, &u1, &v1);
        reference->GetTextureCoordinates(i, &u2, &v2);
        EXPECT_FLOAT_EQ(u1, u2) << i;
        EXPECT_FLOAT_EQ(v1, v2) << i;
    }
    D3DVALUE u, v;
    builder->GetTextureCoordinates(1, &u, &v);
    EXPECT_NE(u, 0.0f);  // the wrap really wrote coordinates

    bool oldGone = false;
    w.IWrap->AddDestroyCallback(MarkDestroyed, &oldGone);
    w.Apply();
    EXPECT_TRUE(oldGone);  // the previous engine wrap was released
    EXPECT_TRUE(w.IWrap);
}

// A face wrap keeps a borrowed face pointer; the face must still be that
// object after every reference to it went and it was selected again.
TEST_F(WrapsTest, AFaceWrapAppliesAfterTheFaceWasReleasedAndSelectedAgain) {
    auto builder = MakeTriangle(rm.Get(), "B", {0, 0, 0}, {2, 0, 0}, {0, 0, 4});
    {
        RefPtr<IDirect3DRMFace> face;
        ASSERT_EQ(builder->GetFace(0, face.Put()), D3DRM_OK);
        // The TAppData lives in the face's app-data slot as a plain integer; AppDataDestroy,
        // registered on the face, is what frees it.
        auto* app = new TAppData;
        face->SetAppData(reinterpret_cast<std::uintptr_t>(app));
        face->AddDestroyCallback(AppDataDestroy, nullptr);
        app->Wrap = std::make_unique<TWrap>();
        app->Wrap->IObject = face.Get();
    }  // the selection moved on
    RefPtr<IDirect3DRMFace> selected;
    ASSERT_EQ(builder->GetFace(0, selected.Put()), D3DRM_OK);
    TAppData* app = GetTAppData(selected.Get());
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(app->Wrap);
    // Getting face 0 again must yield the same face object, since the app data was found on it and
    // the wrap still points at it.
    EXPECT_EQ(app->Wrap->IObject, selected.Get());
    selected = nullptr;
    app->Wrap->Apply();  // through the borrowed pointer (checked under ASan)
    EXPECT_TRUE(app->Wrap->IWrap);
    EXPECT_TRUE(ui.asked.empty());
    D3DVALUE u, v;
    builder->GetTextureCoordinates(1, &u, &v);
    EXPECT_NE(u, 0.0f);
}

TEST_F(WrapsTest, FailuresAreReportedWithTheirLine) {
    auto frame = MakeFrame(rm.Get(), nullptr, "F");
    TWrap w;
    w.IObject = frame.Get();  // a frame cannot be wrapped
    w.Apply();
    ASSERT_EQ(ui.asked.size(), 1u);
    // rfind at position 0 tests only for a prefix: the message must begin with the wraps label and
    // this code, then name the failing call on its own line.
    EXPECT_EQ(ui.asked[0].text.rfind("_Wraps (27): ", 0), 0u) << ui.asked[0].text;
    EXPECT_NE(ui.asked[0].text.find("\nIWrap->Apply(IObject)\n"), std::string::npos);

    TWrap relative;
    relative.IObject = frame.Get();
    relative.IFrameRef = frame.Get();
    // A record with IFrameRef set reports under a different code from the one without it.
    relative.Apply();
    ASSERT_EQ(ui.asked.size(), 2u);
    EXPECT_EQ(ui.asked[1].text.rfind("_Wraps (25): ", 0), 0u) << ui.asked[1].text;
}

TEST_F(WrapsTest, AppDataDiesWithItsObject) {
    bool wrapGone = false;
    {
        auto builder = MakeTriangle(rm.Get(), "B", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        auto* app = new TAppData;
        builder->SetAppData(reinterpret_cast<std::uintptr_t>(app));
        builder->AddDestroyCallback(AppDataDestroy, nullptr);
        EXPECT_EQ(GetTAppData(builder.Get()), app);
        app->Wrap = std::make_unique<TWrap>();
        app->Wrap->IObject = builder.Get();
        app->Wrap->Apply();
        ASSERT_TRUE(app->Wrap->IWrap);
        app->Wrap->IWrap->AddDestroyCallback(MarkDestroyed, &wrapGone);
    }
    EXPECT_TRUE(wrapGone);  // builder -> TAppData -> TWrap -> engine wrap

    // Called on an object without data it only clears.
    auto frame = MakeFrame(rm.Get(), nullptr, "F");
    // On an object with nothing in its slot, AppDataDestroy leaves it 0, and GetTAppData of null
    // returns null.
    AppDataDestroy(frame.Get(), nullptr);
    EXPECT_EQ(frame->GetAppData(), 0u);
    EXPECT_EQ(GetTAppData(nullptr), nullptr);
}

// TakeValues must copy type, the numeric values and IObject but keep the target's own IFrameRef.
// The pointers are addresses of local ints, so the test relies on TakeValues never dereferencing
// them.
TEST(TWrap, TakeValuesKeepsTheEngineWrapAndReference) {
    TWrap source;
    source.type = 2;
    source.ox = 1, source.dz = 3, source.sv = 4;
    int object = 0;
    source.IObject = reinterpret_cast<IDirect3DRMObject*>(&object);
    TWrap target;
    int frame = 0;
    target.IFrameRef = reinterpret_cast<IDirect3DRMFrame*>(&frame);
    target.TakeValues(source);
    EXPECT_EQ(target.type, 2);
    EXPECT_EQ(target.ox, 1);
    EXPECT_EQ(target.dz, 3);
    EXPECT_EQ(target.sv, 4);
    EXPECT_EQ(target.IObject, source.IObject);
    EXPECT_EQ(target.IFrameRef, reinterpret_cast<IDirect3DRMFrame*>(&frame));
}
