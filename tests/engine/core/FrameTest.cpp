// Frames: hierarchy moves, transform composition, placement relative to
// other frames, LookAt, Tick and appearance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/Engine.h"

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

struct Root {
    RefPtr<IDirect3DRM> rm;
    Root() { EXPECT_EQ(Direct3DRMCreate(rm.Put()), D3DRM_OK); }
    // With a null parent the new frame has no parent; otherwise it is created as the parent's
    // child.
    RefPtr<IDirect3DRMFrame> Frame(IDirect3DRMFrame* parent = nullptr) {
        RefPtr<IDirect3DRMFrame> f;
        EXPECT_EQ(rm->CreateFrame(parent, f.Put()), D3DRM_OK);
        return f;
    }
};

// Each component is checked to within 1e-5; what labels the failing check.
void ExpectNear(const D3DVECTOR& got, float x, float y, float z, const char* what = "") {
    EXPECT_NEAR(got.x, x, 1e-5f) << what;
    EXPECT_NEAR(got.y, y, 1e-5f) << what;
    EXPECT_NEAR(got.z, z, 1e-5f) << what;
}

// Transform maps a point from the frame's own axes to world space, through every ancestor's
// transform.
D3DVECTOR World(IDirect3DRMFrame* f, float x, float y, float z) {
    D3DVECTOR in{x, y, z}, out;
    EXPECT_EQ(f->Transform(&out, &in), D3DRM_OK);
    return out;
}

// Raw pointers, so the list can be compared with a vector of expected frames.
std::vector<IDirect3DRMFrame*> ChildrenOf(IDirect3DRMFrame* f) {
    std::vector<IDirect3DRMFrame*> out;
    for (const auto& c : f->Children()) out.push_back(c.Get());
    return out;
}

TEST(FrameHierarchy, AddChildMovesAndRefusesCycles) {
    Root root;
    auto a = root.Frame(), d = root.Frame();
    auto b = root.Frame(a.Get());
    auto c = root.Frame(b.Get());
    // A frame cannot become its own child, or the child of one of its descendants (c is a
    // grandchild of a and b is its child). After the refusals a still has no parent.
    EXPECT_EQ(a->AddChild(a.Get()), D3DRMERR_BADVALUE);
    EXPECT_EQ(c->AddChild(a.Get()), D3DRMERR_BADVALUE);  // a is c's ancestor
    EXPECT_EQ(b->AddChild(a.Get()), D3DRMERR_BADVALUE);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(ChildrenOf(a.Get()), std::vector<IDirect3DRMFrame*>{b.Get()});

    // The count is taken before the move. It is unchanged afterwards, so moving hands the old
    // parent's reference to the new parent instead of adding one.
    const ULONG refs = b->RefCount();
    ASSERT_EQ(d->AddChild(b.Get()), D3DRM_OK);  // moves b (and c with it)
    EXPECT_TRUE(ChildrenOf(a.Get()).empty());
    EXPECT_EQ(b->Parent(), d.Get());
    EXPECT_EQ(b->RefCount(), refs);
    RefPtr<IDirect3DRMFrame> scene;
    // GetScene walks up to the top frame; c moved along with b, so the answer is d.
    ASSERT_EQ(c->GetScene(scene.Put()), D3DRM_OK);
    EXPECT_EQ(scene.Get(), d.Get());
    // Adding a child that is already present succeeds without listing it twice.
    EXPECT_EQ(d->AddChild(b.Get()), D3DRM_OK);  // already there
    EXPECT_EQ(ChildrenOf(d.Get()).size(), 1u);
    EXPECT_EQ(a->DeleteChild(b.Get()), D3DRMERR_NOTFOUND);
}

TEST(FrameHierarchy, FramesAsVisualsCannotContainThemselves) {
    Root root;
    auto a = root.Frame();
    auto b = root.Frame(a.Get());
    // A frame cannot show itself as a visual, nor an ancestor of the frame that shows it.
    EXPECT_EQ(a->AddVisual(a.Get()), D3DRMERR_BADVALUE);
    EXPECT_EQ(b->AddVisual(a.Get()), D3DRMERR_BADVALUE);
    auto other = root.Frame();
    ASSERT_EQ(b->AddVisual(other.Get()), D3DRM_OK);
    // A frame that shows a (b's ancestor) as a visual cannot go below b.
    auto holder = root.Frame();
    ASSERT_EQ(holder->AddVisual(a.Get()), D3DRM_OK);
    EXPECT_EQ(b->AddChild(holder.Get()), D3DRMERR_BADVALUE);
    // The refused AddChild leaves holder without a parent.
    EXPECT_EQ(holder->Parent(), nullptr);
}

// Releasing the top of a long chain must not recurse once per link: a
// chain of children and one of frames used as visuals, each far deeper than
// the stack would allow, are destroyed whole, parents before children.
TEST(FrameHierarchy, DeepChainsAreDestroyedWithoutRecursion) {
    // Adding a child checks its new ancestors, so that chain is built in
    // quadratic time and kept shorter; both are far beyond what recursion
    // could take.
    for (const auto& [asVisuals, depth] : {std::pair{false, 10000}, std::pair{true, 200000}}) {
        Root root;
        std::vector<int> order;
        // Each destroy records the frame's app data, which is its depth in the chain; top keeps
        // its default app data and is expected first.
        const auto record = [](IDirect3DRMObject* o, void* arg) {
            static_cast<std::vector<int>*>(arg)->push_back(static_cast<int>(o->GetAppData()));
        };
        // last walks down the chain, and each new frame is attached under it.
        RefPtr<IDirect3DRMFrame> top = root.Frame(), last = top;
        for (int i = 1; i < depth; ++i) {
            auto f = root.Frame();
            f->SetAppData(static_cast<std::uintptr_t>(i));
            f->AddDestroyCallback(record, &order);
            ASSERT_EQ(asVisuals ? last->AddVisual(f.Get()) : last->AddChild(f.Get()), D3DRM_OK);
            last = f;
        }
        top->AddDestroyCallback(record, &order);
        // last is released first, so only the links of the chain keep the lower frames alive and
        // releasing top destroys them all.
        last = nullptr;
        top = nullptr;
        // depth entries: top plus the depth − 1 frames made in the loop. Sorted order means each
        // parent is destroyed before its children.
        ASSERT_EQ(order.size(), static_cast<size_t>(depth)) << "as visuals: " << asVisuals;
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    }
}

TEST(FrameHierarchy, CloneCopiesPlacementNotContents) {
    Root root;
    auto parent = root.Frame();
    auto f = root.Frame(parent.Get());
    f->SetName("orig");
    f->AddTranslation(D3DRMCOMBINE_REPLACE, 1, 2, 3);
    f->SetColor(0xFF102030u);
    root.Frame(f.Get());
    RefPtr<IDirect3DRMLight> light;
    root.rm->CreateLightRGB(D3DRMLIGHT_POINT, 1, 1, 1, light.Put());
    f->AddLight(light.Get());
    RefPtr<IDirect3DRMObject> obj;
    // The clone has no parent, children, lights or name, but keeps the colour and the transform.
    ASSERT_EQ(f->Clone(obj.Put()), D3DRM_OK);
    RefPtr<IDirect3DRMFrame> copy;
    ASSERT_EQ(obj->QueryInterface(copy.Put()), D3DRM_OK);
    EXPECT_EQ(copy->Parent(), nullptr);
    EXPECT_TRUE(copy->Children().empty());
    EXPECT_TRUE(copy->Lights().empty());
    EXPECT_TRUE(copy->Name().empty());
    EXPECT_EQ(copy->GetColor(), 0xFF102030u);
    D3DRMMATRIX4D m;
    copy->GetTransform(m);
    // Row 3 of the matrix holds the translation (points are row vectors, p * M), so the (1, 2, 3)
    // translation shows as m[3][0] and m[3][2].
    EXPECT_EQ(m[3][0], 1);
    EXPECT_EQ(m[3][2], 3);
}

// A quarter turn under the left-handed rule takes z to x about y, y to z about x, and x to y about
// z.
TEST(FrameTransform, RotationsFollowTheLeftHandedRule) {
    const struct {
        D3DVECTOR axis, from, to;
    } cases[] = {
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    };
    Root root;
    for (const auto& c : cases) {
        D3DVECTOR r;
        D3DRMVectorRotate(&r, &c.from, &c.axis, kHalfPi);
        ExpectNear(r, c.to.x, c.to.y, c.to.z, "D3DRMVectorRotate");
        auto f = root.Frame();
        f->AddRotation(D3DRMCOMBINE_REPLACE, c.axis.x, c.axis.y, c.axis.z, kHalfPi);
        // The frame's rotation must agree with D3DRMVectorRotate for the same axis and angle.
        ExpectNear(World(f.Get(), c.from.x, c.from.y, c.from.z), c.to.x, c.to.y, c.to.z, "frame");
    }
    // D3DRMVectorRotate answers a unit vector: callers scale it themselves.
    D3DVECTOR v{0, 0, 5}, axis{0, 1, 0}, r;
    D3DRMVectorRotate(&r, &v, &axis, kHalfPi);
    ExpectNear(r, 1, 0, 0);
}

TEST(FrameTransform, CombineBeforeAndAfter) {
    Root root;
    auto f = root.Frame();
    // BEFORE applies the rotation in the frame's own axes: p * R * T.
    f->AddTranslation(D3DRMCOMBINE_REPLACE, 1, 0, 0);
    f->AddRotation(D3DRMCOMBINE_BEFORE, 0, 1, 0, kHalfPi);
    // Traced: (0,0,1) rotated gives (1,0,0), plus T (1,0,0) gives (2,0,0).
    ExpectNear(World(f.Get(), 0, 0, 1), 2, 0, 0, "before");
    // AFTER applies it in the parent's axes: p * T * R.
    f->AddTranslation(D3DRMCOMBINE_REPLACE, 1, 0, 0);
    f->AddRotation(D3DRMCOMBINE_AFTER, 0, 1, 0, kHalfPi);
    // Traced: (0,0,1) + (1,0,0) = (1,0,1); the quarter turn about y takes z to x and x to −z,
    // which gives (1,0,−1).
    ExpectNear(World(f.Get(), 0, 0, 1), 1, 0, -1, "after");
    // Scale before a translation does not scale the translation.
    f->AddTranslation(D3DRMCOMBINE_REPLACE, 1, 0, 0);
    f->AddScale(D3DRMCOMBINE_BEFORE, 2, 2, 2);
    // (1,1,1) scaled by 2 is (2,2,2), plus the translation gives (3,2,2). The AFTER scale then
    // halves z, which gives (3,2,1).
    ExpectNear(World(f.Get(), 1, 1, 1), 3, 2, 2, "scale before");
    f->AddScale(D3DRMCOMBINE_AFTER, 1, 1, 0.5f);
    ExpectNear(World(f.Get(), 1, 1, 1), 3, 2, 1, "scale after");
    // A translation in the frame's own (scaled) axes moves twice as far.
    f->AddTranslation(D3DRMCOMBINE_BEFORE, 1, 0, 0);
    D3DVECTOR p;
    f->GetPosition(nullptr, &p);
    // The origin is moved by (1,0,0), scaled by 2 to (2,0,0), then translated to (3,0,0); the z
    // scale does not touch it.
    ExpectNear(p, 3, 0, 0, "translate before");
    D3DRMMATRIX4D m = {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {4, 5, 6, 1}};
    // REPLACE with a full matrix reads back exactly, element for element.
    f->AddTransform(D3DRMCOMBINE_REPLACE, m);
    D3DRMMATRIX4D back;
    f->GetTransform(back);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(back[i][j], m[i][j]);
    // An unknown combine type and a zero rotation axis are both refused.
    EXPECT_EQ(f->AddTranslation(static_cast<D3DRMCOMBINETYPE>(7), 1, 1, 1), D3DRMERR_BADVALUE);
    EXPECT_EQ(f->AddRotation(D3DRMCOMBINE_AFTER, 0, 0, 0, 1), D3DRMERR_BADVALUE);
}

TEST(FrameTransform, PlacementRelativeToOtherFrames) {
    Root root;
    auto scene = root.Frame();
    auto parent = root.Frame(scene.Get());
    parent->AddTranslation(D3DRMCOMBINE_REPLACE, 0, 0, 5);
    parent->AddRotation(D3DRMCOMBINE_BEFORE, 0, 1, 0, kHalfPi);  // parent's z is world x
    auto child = root.Frame(parent.Get());
    child->SetPosition(nullptr, 0, 0, 1);
    // The parent sits at (0,0,5) with its z along world x, so the child's local (0,0,1) lands at
    // world (1,0,5).
    ExpectNear(World(child.Get(), 0, 0, 0), 1, 0, 5, "child origin");
    D3DVECTOR p;
    child->GetPosition(scene.Get(), &p);
    ExpectNear(p, 1, 0, 5);
    child->SetPosition(scene.Get(), 2, 3, 4);
    ExpectNear(World(child.Get(), 0, 0, 0), 2, 3, 4, "set relative to scene");
    child->GetPosition(nullptr, &p);
    // Traced: (2,3,4) minus the parent's (0,0,5) is (2,3,−1). Along the parent's z (world x) that
    // is 2, along its x (world −z) it is 1, and y is 3, so (1,3,2).
    ExpectNear(p, 1, 3, 2, "in parent's axes");
    D3DVECTOR back, w{7, 8, 9};
    child->InverseTransform(&back, &w);
    // InverseTransform undoes Transform, so the round trip returns (7,8,9).
    ExpectNear(World(child.Get(), back.x, back.y, back.z), 7, 8, 9, "inverse");

    // Orientation given relative to the scene, read back relative to parent.
    ASSERT_EQ(child->SetOrientation(scene.Get(), 0, 0, 1, 0, 1, 0), D3DRM_OK);
    D3DVECTOR dir, up;
    child->GetOrientation(scene.Get(), &dir, &up);
    ExpectNear(dir, 0, 0, 1);
    ExpectNear(up, 0, 1, 0);
    child->GetOrientation(nullptr, &dir, &up);
    // The parent's x axis is world −z, so world +z is (−1,0,0) in the parent's axes.
    ExpectNear(dir, -1, 0, 0, "world z in parent's axes");
    // The up hint is made perpendicular; a parallel one still gives a basis.
    child->SetOrientation(nullptr, 0, 0, 2, 0, 1, 1);
    child->GetOrientation(nullptr, &dir, &up);
    ExpectNear(dir, 0, 0, 1);
    ExpectNear(up, 0, 1, 0);
    EXPECT_EQ(child->SetOrientation(nullptr, 0, 1, 0, 0, 1, 0), D3DRM_OK);
    child->GetOrientation(nullptr, &dir, &up);
    EXPECT_NEAR(D3DRMVectorDotProduct(&dir, &up), 0, 1e-6f);
    // A zero direction cannot be normalized and is refused.
    EXPECT_EQ(child->SetOrientation(nullptr, 0, 0, 0, 0, 1, 0), D3DRMERR_BADVALUE);
    // Orientation keeps scale and position.
    child->AddScale(D3DRMCOMBINE_BEFORE, 3, 3, 3);
    child->SetOrientation(nullptr, 1, 0, 0, 0, 1, 0);
    D3DRMMATRIX4D m;
    child->GetTransform(m);
    // Row 2 is the z axis: now along x and still of length 3. m[3][0] still holds the position x
    // of 1 set earlier.
    EXPECT_NEAR(m[2][0], 3, 1e-5f);
    EXPECT_NEAR(m[3][0], 1, 1e-5f);
}

TEST(FrameTransform, LookAtWithEachConstraint) {
    Root root;
    auto scene = root.Frame();
    auto camera = root.Frame(scene.Get());
    auto target = root.Frame(scene.Get());
    camera->SetPosition(nullptr, 1, 1, 1);
    const struct {
        D3DRMFRAMECONSTRAINT constraint;
        D3DVECTOR target, dir, up;
    } cases[] = {
        {D3DRMCONSTRAIN_Z, {4, 5, 1}, {0.6f, 0.8f, 0}, {-0.8f, 0.6f, 0}},
        {D3DRMCONSTRAIN_Z, {1, 1, -9}, {0, 0, -1}, {0, 1, 0}},
        {D3DRMCONSTRAIN_Y, {4, 9, 5}, {0.6f, 0, 0.8f}, {0, 1, 0}},
        {D3DRMCONSTRAIN_X, {9, 4, 5}, {0, 0.6f, 0.8f}, {0, 0.8f, -0.6f}},
    };
    for (const auto& c : cases) {
        target->SetPosition(nullptr, c.target.x, c.target.y, c.target.z);
        ASSERT_EQ(camera->LookAt(target.Get(), scene.Get(), c.constraint), D3DRM_OK);
        D3DVECTOR dir, up, pos;
        camera->GetOrientation(scene.Get(), &dir, &up);
        ExpectNear(dir, c.dir.x, c.dir.y, c.dir.z, "dir");
        ExpectNear(up, c.up.x, c.up.y, c.up.z, "up");
        camera->GetPosition(nullptr, &pos);
        ExpectNear(pos, 1, 1, 1, "position kept");
    }
    // Looking at itself changes nothing; a null target is refused.
    D3DRMMATRIX4D before, after;
    camera->GetTransform(before);
    // Looking at itself gives no direction, so the transform stays the same byte for byte.
    EXPECT_EQ(camera->LookAt(camera.Get(), scene.Get(), D3DRMCONSTRAIN_Z), D3DRM_OK);
    camera->GetTransform(after);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    EXPECT_EQ(camera->LookAt(nullptr, scene.Get(), D3DRMCONSTRAIN_Z), D3DRMERR_BADVALUE);
}

// The callback reaches the test's vector through this global; arg carries only the id, 1 or 2.
std::vector<std::pair<int, float>>* gMoves;
void RecordMove(IDirect3DRMFrame*, void* arg, D3DVALUE delta) {
    gMoves->emplace_back(static_cast<int>(reinterpret_cast<std::intptr_t>(arg)), delta);
}

TEST(FrameMotion, TickMovesRotatesAndCallsBack) {
    std::vector<std::pair<int, float>> moves;
    gMoves = &moves;
    Root root;
    auto scene = root.Frame();
    auto f = root.Frame(scene.Get());
    // Speed 1 along x and a turn of π/4 per unit about y. Tick(2) moves 2 and turns π/2, so the
    // direction (0,0,1) becomes (1,0,0).
    f->SetVelocity(nullptr, 1, 0, 0, 0);
    f->SetRotation(nullptr, 0, 1, 0, kHalfPi / 2);
    f->AddMoveCallback(RecordMove, reinterpret_cast<void*>(1));
    f->AddMoveCallback(RecordMove, reinterpret_cast<void*>(2));
    ASSERT_EQ(root.rm->Tick(2), D3DRM_OK);
    D3DVECTOR p, dir, up;
    f->GetPosition(nullptr, &p);
    ExpectNear(p, 2, 0, 0);
    f->GetOrientation(nullptr, &dir, &up);
    ExpectNear(dir, 1, 0, 0, "turned a quarter about y");
    // Both callbacks run in the order they were added, each given the tick's delta of 2.
    EXPECT_EQ(moves, (std::vector<std::pair<int, float>>{{1, 2.0f}, {2, 2.0f}}));

    // Velocity relative to the frame itself follows its axes: forward is now +x.
    f->SetRotation(scene.Get(), 1, 0, 0, 0);
    // The frame's own z is now world x, so a velocity of (0,0,3) in its own axes is (3,0,0) in the
    // scene.
    f->SetVelocity(f.Get(), 0, 0, 3, 0);
    D3DVECTOR v;
    f->GetVelocity(scene.Get(), &v, 0);
    ExpectNear(v, 3, 0, 0);
    f->GetVelocity(f.Get(), &v, 0);
    ExpectNear(v, 0, 0, 3);
    EXPECT_EQ(f->DeleteMoveCallback(RecordMove, reinterpret_cast<void*>(1)), D3DRM_OK);
    EXPECT_EQ(f->DeleteMoveCallback(RecordMove, reinterpret_cast<void*>(1)), D3DRMERR_NOTFOUND);
    moves.clear();
    root.rm->Tick(1);
    f->GetPosition(nullptr, &p);
    // Tick(1) adds 3 to the earlier x of 2; only callback 2 is still registered.
    ExpectNear(p, 5, 0, 0);
    EXPECT_EQ(moves, (std::vector<std::pair<int, float>>{{2, 1.0f}}));

    // A rotation given relative to the frame itself comes back the same.
    f->SetRotation(f.Get(), 1, 0, 0, 0.5f);
    D3DVECTOR axis;
    D3DVALUE theta;
    f->GetRotation(f.Get(), &axis, &theta);
    ExpectNear(axis, 1, 0, 0);
    EXPECT_FLOAT_EQ(theta, 0.5f);
}

// Removes itself, then drops the last reference to its frame while Tick is still running, so Tick
// must not touch the frame after the callback returns.
void ReleaseSelf(IDirect3DRMFrame* frame, void*, D3DVALUE) {
    frame->DeleteMoveCallback(ReleaseSelf, nullptr);
    frame->Release();  // drops the test's only reference while Tick runs
}

TEST(FrameMotion, ACallbackMayReleaseItsFrame) {
    Root root;
    IDirect3DRMFrame* f = nullptr;
    // A raw pointer holds the only reference; ReleaseSelf gives it up.
    ASSERT_EQ(root.rm->CreateFrame(nullptr, &f), D3DRM_OK);
    f->AddMoveCallback(ReleaseSelf, nullptr);
    EXPECT_EQ(root.rm->Tick(1), D3DRM_OK);  // no use after free (checked under ASan)
    // The second tick runs with the frame gone.
    EXPECT_EQ(root.rm->Tick(1), D3DRM_OK);
}

TEST(FrameAppearance, BackgroundBelongsToTheScene) {
    Root root;
    auto scene = root.Frame();
    auto child = root.Frame(scene.Get());
    EXPECT_EQ(scene->GetSceneBackground(), 0xFF000000u);
    // The background is stored on the top frame: setting it through the child changes what scene
    // reports.
    child->SetSceneBackgroundRGB(1, 0, 0);
    EXPECT_EQ(scene->GetSceneBackground(), 0xFFFF0000u);
    EXPECT_EQ(child->GetSceneBackground(), 0xFFFF0000u);
    // Defaults: white colour and material taken from the mesh. Material mode 9 is refused.
    EXPECT_EQ(child->GetColor(), 0xFFFFFFFFu);
    EXPECT_EQ(child->GetMaterialMode(), D3DRMMATERIAL_FROMMESH);
    EXPECT_EQ(child->SetMaterialMode(static_cast<D3DRMMATERIALMODE>(9)), D3DRMERR_BADVALUE);
    // The scene's generation counter grows when a frame below it is edited.
    const std::uint64_t g = scene->Generation();
    child->SetColorRGB(0, 1, 0);
    EXPECT_GT(scene->Generation(), g);  // edits below bump the ancestors
}

}  // namespace
