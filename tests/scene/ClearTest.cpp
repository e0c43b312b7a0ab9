/*
 * Tests the scene helpers from Clear.h: the type predicates, which go by an object's class name,
 * the name readers, frame clearing, the subtree test and frame copying. Each test builds its own
 * small scene with the fixture helpers, calls one helper and reads the result back through the
 * frames' lists, names and transforms. CopySource supplies the hierarchy for the copy tests and is
 * built fresh for each case, so no case sees changes made by another.
 */
#include "scene/Clear.h"

#include <gtest/gtest.h>

#include <memory>

#include "SceneFixtures.h"

namespace {
// Builds a 1 x 1 texture on its own image, so that the typing test has a texture object beside the
// fixture-made frame, builder, mesh, face and light.
RefPtr<IDirect3DRMTexture> MakeTexture() {
    auto image = std::make_shared<Image>();
    image->width = image->height = 1;
    image->pixels = {0xFFFFFFFFu};
    return RefPtr<IDirect3DRMTexture>::Adopt(new IDirect3DRMTexture(image));
}
}  // namespace

TEST(ObjectTyping, PredicatesFollowTheClassName) {
    auto rm = MakeRoot();
    auto frame = MakeFrame(rm.Get(), nullptr, "F");
    auto builder = MakeTriangle(rm.Get(), "B", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    RefPtr<IDirect3DRMMesh> mesh;
    builder->CreateMesh(mesh.Put());
    RefPtr<IDirect3DRMFace> face;
    builder->GetFace(0, face.Put());
    auto light = MakeLight(rm.Get(), "L");
    auto texture = MakeTexture();

    using Predicate = bool (*)(IDirect3DRMObject*);
    // The rows of kCases index this array by position, so any reordering or added predicate must
    // be matched in every row's eight flags.
    const Predicate predicates[] = {IsFrame, IsFace,  IsMesh,  IsBuilder,
                                    IsTexture, IsLight, IsShadow, IsVisual};
    const struct {
        const char* label;
        IDirect3DRMObject* object;
        // The rows show that frames, builders, meshes and textures count as visuals, while faces
        // and lights do not; no row sets IsShadow.
        bool expected[8];  // in the order of predicates
    } kCases[] = {
        {"frame", frame.Get(), {1, 0, 0, 0, 0, 0, 0, 1}},
        {"builder", builder.Get(), {0, 0, 0, 1, 0, 0, 0, 1}},
        {"mesh", mesh.Get(), {0, 0, 1, 0, 0, 0, 0, 1}},
        {"face", face.Get(), {0, 1, 0, 0, 0, 0, 0, 0}},
        {"texture", texture.Get(), {0, 0, 0, 0, 1, 0, 0, 1}},
        {"light", light.Get(), {0, 0, 0, 0, 0, 1, 0, 0}},
        {"none", nullptr, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Every object is tried against every predicate, so a predicate that also accepts another
    // class fails here, and the null row requires false from all eight.
    for (const auto& c : kCases)
        for (int p = 0; p < 8; ++p) EXPECT_EQ(predicates[p](c.object), c.expected[p]) << c.label << " predicate " << p;
    // IsClass compares the class name exactly, so a lower-case name does not match a frame.
    EXPECT_FALSE(IsClass(frame.Get(), "frame"));  // case-sensitive
    EXPECT_EQ(ObjectClassName(builder.Get()), "Builder");
}

TEST(ObjectTyping, NamesAreWholeAndSafeForNull) {
    auto rm = MakeRoot();
    auto frame = MakeFrame(rm.Get(), nullptr, nullptr);
    EXPECT_EQ(ObjectName(nullptr), "");
    EXPECT_EQ(ObjectClassName(nullptr), "");
    EXPECT_EQ(ObjectName(frame.Get()), "");
    // A 300-character name shows that ObjectName returns the whole name instead of cutting it at
    // 256 characters.
    const std::string longName(300, 'n');  // longer than a 256-character buffer
    frame->SetName(longName.c_str());
    EXPECT_EQ(ObjectName(frame.Get()), longName);
    // Each call returns its own string: the first result survives the second.
    auto other = MakeFrame(rm.Get(), nullptr, "other");
    std::string first = ObjectName(frame.Get());
    std::string second = ObjectName(other.Get());
    EXPECT_EQ(first, longName);
    EXPECT_EQ(second, "other");
}

TEST(ClearFrame, EmptiesTheFrameAndDropsItsSubtree) {
    auto rm = MakeRoot();
    auto root = MakeFrame(rm.Get(), nullptr, "root");
    root->AddLight(MakeLight(rm.Get(), "l1").Get());
    root->AddLight(MakeLight(rm.Get(), "l2").Get());
    root->AddVisual(MakeTriangle(rm.Get(), "m", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}).Get());
    auto child = MakeFrame(rm.Get(), root.Get(), "child");
    auto grandChild = MakeFrame(rm.Get(), child.Get(), "grand");

    // The root holds two lights, one visual and a child with its own child; all three lists must
    // end empty.
    ClearFrame(root.Get());
    EXPECT_TRUE(root->Lights().empty());
    EXPECT_TRUE(root->Visuals().empty());
    EXPECT_TRUE(root->Children().empty());
    // The child left with its own subtree and is held only by us now.
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_EQ(grandChild->Parent(), child.Get());
    // A count of 1 means the root released its reference when it let the child go, leaving only
    // the test's RefPtr.
    EXPECT_EQ(child->RefCount(), 1u);
    ClearFrame(nullptr);  // nothing happens
}

TEST(IsOutside, TrueOnlyOutsideTheOtherFramesSubtree) {
    auto rm = MakeRoot();
    auto a = MakeFrame(rm.Get(), nullptr, "a");
    auto b = MakeFrame(rm.Get(), a.Get(), "b");
    auto c = MakeFrame(rm.Get(), b.Get(), "c");
    auto sibling = MakeFrame(rm.Get(), a.Get(), "s");
    auto loose = MakeFrame(rm.Get(), nullptr, "loose");
    const struct {
        const char* label;
        IDirect3DRMFrame* frame;
        IDirect3DRMFrame* other;
        bool outside;
    } kCases[] = {
        {"same", b.Get(), b.Get(), false},      {"child", c.Get(), b.Get(), false},
        {"grandchild", c.Get(), a.Get(), false}, {"parent", a.Get(), b.Get(), true},
        {"sibling", sibling.Get(), b.Get(), true}, {"unparented", loose.Get(), a.Get(), true},
        {"null frame", nullptr, a.Get(), false}, {"null other", a.Get(), nullptr, false},
    };
    // The same frame counts as inside, and a null frame on either side gives false rather than
    // true.
    for (const auto& k : kCases) EXPECT_EQ(IsOutside(k.frame, k.other), k.outside) << k.label;
}

namespace {
// A (builder M, light L, child B with builder N), A moved by (1, 2, 3).
struct CopySource {
    RefPtr<IDirect3DRM> rm = MakeRoot();
    RefPtr<IDirect3DRMFrame> a = MakeFrame(rm.Get(), nullptr, "A");
    RefPtr<IDirect3DRMFrame> b = MakeFrame(rm.Get(), a.Get(), "B");
    RefPtr<IDirect3DRMMeshBuilder> m = MakeTriangle(rm.Get(), "M", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    RefPtr<IDirect3DRMMeshBuilder> n = MakeTriangle(rm.Get(), "N", {0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    CopySource() {
        a->AddVisual(m.Get());
        a->AddLight(MakeLight(rm.Get(), "L").Get());
        b->AddVisual(n.Get());
        b->AddLight(MakeLight(rm.Get(), "LB").Get());
        // The copies are checked at m[3][0] and m[3][2], the row where the engine's row-vector
        // matrices keep this translation.
        a->AddTranslation(D3DRMCOMBINE_REPLACE, 1, 2, 3);
    }
};
}  // namespace

TEST(CopyFrame, DeepAndShallowCopies) {
    // Both modes share the checks on names, transform, lights and structure; they differ only in
    // whether the visuals are cloned or shared.
    for (bool deep : {true, false}) {
        CopySource s;
        auto t = MakeFrame(s.rm.Get(), nullptr, "T");
        CopyFrame(t.Get(), s.a.Get(), deep);

        EXPECT_EQ(ObjectName(t.Get()), "A_clone");
        D3DRMMATRIX4D m;
        t->GetTransform(m);
        EXPECT_EQ(m[3][0], 1.0f);
        EXPECT_EQ(m[3][2], 3.0f);
        // Neither copy carries lights: L and LB are left out at both levels.
        EXPECT_TRUE(t->Lights().empty());
        ASSERT_EQ(t->Visuals().size(), 1u);
        ASSERT_EQ(t->Children().size(), 1u);
        // The child is a new frame named B_clone even in the shallow copy; only the visuals are
        // shared there.
        IDirect3DRMFrame* bc = ChildAt(t.Get(), 0);
        EXPECT_NE(bc, s.b.Get());
        EXPECT_EQ(ObjectName(bc), "B_clone");
        EXPECT_TRUE(bc->Lights().empty());
        ASSERT_EQ(bc->Visuals().size(), 1u);
        if (deep) {
            EXPECT_NE(VisualAt(t.Get(), 0), s.m.Get());
            EXPECT_EQ(ObjectName(VisualAt(t.Get(), 0)), "M_clone");
            EXPECT_TRUE(IsBuilder(VisualAt(t.Get(), 0)));
            EXPECT_NE(VisualAt(bc, 0), s.n.Get());
            EXPECT_EQ(ObjectName(VisualAt(bc, 0)), "N_clone");
        } else {
            EXPECT_EQ(VisualAt(t.Get(), 0), s.m.Get());
            EXPECT_EQ(VisualAt(bc, 0), s.n.Get());
            // Sharing a builder leaves its name untouched; only newly made objects get the _clone
            // suffix.
            EXPECT_EQ(ObjectName(s.m.Get()), "M");
        }
        // A copy of a copy carries the suffix twice.
        auto t2 = MakeFrame(s.rm.Get(), nullptr, "T2");
        // t is already named A_clone, so copying it appends the suffix a second time.
        CopyFrame(t2.Get(), t.Get(), deep);
        EXPECT_EQ(ObjectName(t2.Get()), "A_clone_clone");
    }
}

TEST(CopyFrame, IntoItselfOrItsSubtreeChangesNothing) {
    CopySource s;
    // Copying A into itself and copying A into B, which lies inside A's subtree, must both leave
    // names, children and visuals as they were.
    CopyFrame(s.a.Get(), s.a.Get(), true);
    CopyFrame(s.b.Get(), s.a.Get(), true);
    EXPECT_EQ(ObjectName(s.a.Get()), "A");
    EXPECT_EQ(ObjectName(s.b.Get()), "B");
    EXPECT_EQ(s.a->Children().size(), 1u);
    EXPECT_EQ(s.b->Children().size(), 0u);
    EXPECT_EQ(s.b->Visuals().size(), 1u);
}

TEST(CopyFrameContents, IntoItsOwnSubtreeEnds) {
    // Called directly (as a paste might): the clone of B lands under B and
    // copying B's subtree into it stops instead of recursing forever.
    CopySource s;
    CopyFrameContents(s.b.Get(), s.a.Get(), false);
    ASSERT_EQ(s.b->Children().size(), 1u);
    EXPECT_EQ(ObjectName(ChildAt(s.b.Get(), 0)), "B_clone");
    EXPECT_TRUE(ChildAt(s.b.Get(), 0)->Children().empty());
    // With deep false, B gains A's builder M as a shared visual beside its own N, so it ends with
    // two visuals.
    EXPECT_EQ(s.b->Visuals().size(), 2u);  // N and the shared M
}
