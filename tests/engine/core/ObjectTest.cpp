// Reference counts, names, application data and destroy callbacks.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Engine.h"

namespace {

// Each helper uses EXPECT rather than ASSERT because gtest's fatal assertions only work in
// functions returning void, and Root's constructor and Frame must produce a value. A failed
// creation is recorded, and the test goes on with a null reference.
struct Root {
    RefPtr<IDirect3DRM> rm;
    Root() { EXPECT_EQ(Direct3DRMCreate(rm.Put()), D3DRM_OK); }
    // Passing a parent makes the new frame its child. The parent then holds its own reference to
    // the child, which is why a child starts at a count of two.
    RefPtr<IDirect3DRMFrame> Frame(IDirect3DRMFrame* parent = nullptr) {
        RefPtr<IDirect3DRMFrame> f;
        EXPECT_EQ(rm->CreateFrame(parent, f.Put()), D3DRM_OK);
        return f;
    }
};

TEST(Object, ReferenceCountsFollowOwnership) {
    Root root;
    RefPtr<IDirect3DRMFrame> parent = root.Frame();
    RefPtr<IDirect3DRMFrame> child = root.Frame(parent.Get());
    EXPECT_EQ(child->RefCount(), 2u);  // ours and the parent's
    RefPtr<IDirect3DRMMeshBuilder> mb;
    ASSERT_EQ(root.rm->CreateMeshBuilder(mb.Put()), D3DRM_OK);
    ASSERT_EQ(child->AddVisual(mb.Get()), D3DRM_OK);
    // Two references: ours and the child's visual list.
    EXPECT_EQ(mb->RefCount(), 2u);
    {
        IDirect3DRMVisualArray* visuals = nullptr;
        ASSERT_EQ(child->GetVisuals(&visuals), D3DRM_OK);
        EXPECT_EQ(mb->RefCount(), 3u);  // the snapshot holds one
        IDirect3DRMVisual* v = nullptr;
        ASSERT_EQ(visuals->GetElement(0, &v), D3DRM_OK);
        // GetElement hands out one more reference on top of the array's. Both the element and the
        // array must be released to get back to two.
        EXPECT_EQ(mb->RefCount(), 4u);
        v->Release();
        visuals->Release();
    }
    EXPECT_EQ(mb->RefCount(), 2u);
    // Removing the child drops the parent's reference and clears the child's parent link.
    ASSERT_EQ(parent->DeleteChild(child.Get()), D3DRM_OK);
    EXPECT_EQ(child->RefCount(), 1u);
    // p starts as a non-null sentinel so the check proves GetParent wrote nullptr rather than
    // leaving p alone.
    IDirect3DRMFrame* p = reinterpret_cast<IDirect3DRMFrame*>(1);
    ASSERT_EQ(child->GetParent(&p), D3DRM_OK);
    EXPECT_EQ(p, nullptr);
    child = nullptr;  // destroys the frame, which releases the builder
    EXPECT_EQ(mb->RefCount(), 1u);
}

// Destroy callbacks receive only the object and one opaque argument, which carries the tag. The
// log is therefore reached through a global that each test points at its own local vector before
// any callback can run.
std::vector<std::string>* gLog;
// Records "tag:ClassName", for example "a:Frame" when a frame is destroyed with argument "a".
void LogDestroy(IDirect3DRMObject* obj, void* arg) {
    gLog->push_back(std::string(static_cast<const char*>(arg)) + ":" + obj->ClassName());
}

TEST(Object, DestroyCallbacksRunNewestFirstOnce) {
    std::vector<std::string> log;
    gLog = &log;
    Root root;
    RefPtr<IDirect3DRMFrame> parent = root.Frame();
    RefPtr<IDirect3DRMFrame> child = root.Frame(parent.Get());
    // Writable arrays, because the callback argument is a non-const void*. The (function,
    // argument) pair is also what DeleteDestroyCallback matches on.
    static char a[] = "a", b[] = "b", c[] = "c", kid[] = "kid";
    parent->AddDestroyCallback(LogDestroy, a);
    parent->AddDestroyCallback(LogDestroy, b);
    parent->AddDestroyCallback(LogDestroy, c);
    // Deletion removes the matching pair once, so the same request a second time finds nothing.
    EXPECT_EQ(parent->DeleteDestroyCallback(LogDestroy, b), D3DRM_OK);
    EXPECT_EQ(parent->DeleteDestroyCallback(LogDestroy, b), D3DRMERR_NOTFOUND);
    child->AddDestroyCallback(LogDestroy, kid);
    child = nullptr;
    EXPECT_TRUE(log.empty());  // the parent still holds the child
    parent = nullptr;
    // The parent's callbacks run while it is whole, then its children go.
    EXPECT_EQ(log, (std::vector<std::string>{"c:Frame", "a:Frame", "kid:Frame"}));
}

TEST(Object, QueryInterfaceAnswersTheObjectsOwnKinds) {
    Root root;
    RefPtr<IDirect3DRMFrame> f = root.Frame();
    RefPtr<IDirect3DRMVisual> visual;
    ASSERT_EQ(f->QueryInterface(visual.Put()), S_OK);  // frames are visuals
    // A successful QueryInterface adds a reference to the same object.
    EXPECT_EQ(f->RefCount(), 2u);
    RefPtr<IDirect3DRMMeshBuilder> builder;
    // On failure the output is left null.
    EXPECT_EQ(f->QueryInterface(builder.Put()), E_NOINTERFACE);
    EXPECT_EQ(builder.Get(), nullptr);
    RefPtr<IDirect3DRMMeshBuilder> mb;
    root.rm->CreateMeshBuilder(mb.Put());
    RefPtr<IDirect3DRMObject> asObject;
    ASSERT_EQ(mb->QueryInterface(asObject.Put()), S_OK);
    // Going up to the base interface and back down yields the very same builder pointer.
    ASSERT_EQ(asObject->QueryInterface(builder.Put()), S_OK);
    EXPECT_EQ(builder.Get(), mb.Get());
    EXPECT_STREQ(mb->ClassName(), "Builder");
}

TEST(Object, GetNameChecksTheBufferSize) {
    Root root;
    RefPtr<IDirect3DRMFrame> f = root.Frame();
    ASSERT_EQ(f->SetName("abc"), D3DRM_OK);
    DWORD size = 0;
    // A null buffer asks only for the size: "abc" plus its terminator gives 4.
    ASSERT_EQ(f->GetName(&size, nullptr), D3DRM_OK);
    EXPECT_EQ(size, 4u);
    char buf[8] = "zzzzzzz";
    size = 3;
    // A buffer one byte short is refused. The buffer is not written, and the size is set to the 4
    // bytes needed.
    EXPECT_EQ(f->GetName(&size, buf), D3DRMERR_BADVALUE);
    EXPECT_EQ(std::string(buf), "zzzzzzz");  // untouched
    EXPECT_EQ(size, 4u);
    size = 4;
    ASSERT_EQ(f->GetName(&size, buf), D3DRM_OK);
    EXPECT_EQ(std::string(buf), "abc");
    size = sizeof buf;
    ASSERT_EQ(f->GetClassName(&size, buf), D3DRM_OK);
    EXPECT_EQ(std::string(buf), "Frame");
    EXPECT_EQ(f->GetName(nullptr, buf), D3DRMERR_BADVALUE);
}

// References convert to a base class only; going down is explicit.
static_assert(std::is_convertible_v<RefPtr<IDirect3DRMFrame>, RefPtr<IDirect3DRMVisual>>);
// The upward conversion also works from an rvalue, moving the reference.
static_assert(std::is_convertible_v<RefPtr<IDirect3DRMFrame>&&, RefPtr<IDirect3DRMObject>>);
// Going down to a derived interface, or across to an unrelated one, needs an explicit cast.
static_assert(!std::is_constructible_v<RefPtr<IDirect3DRMFrame>, RefPtr<IDirect3DRMVisual>>);
static_assert(!std::is_constructible_v<RefPtr<IDirect3DRMFrame>, RefPtr<IDirect3DRMMeshBuilder>>);

TEST(RefPtr, ConversionsAndCastsCountReferences) {
    Root root;
    RefPtr<IDirect3DRMFrame> f = root.Frame();
    RefPtr<IDirect3DRMVisual> up = f;
    EXPECT_EQ(f->RefCount(), 2u);
    // Moving transfers our reference without touching the count and empties the source.
    RefPtr<IDirect3DRMObject> moved = std::move(up);
    EXPECT_EQ(up.Get(), nullptr);
    EXPECT_EQ(f->RefCount(), 2u);
    // A successful dynamic cast takes a new reference, giving three.
    RefPtr<IDirect3DRMFrame> down = DynamicRefCast<IDirect3DRMFrame>(moved);
    EXPECT_EQ(down.Get(), f.Get());
    EXPECT_EQ(f->RefCount(), 3u);
    // A cast to the wrong kind gives null and takes no reference.
    EXPECT_EQ(DynamicRefCast<IDirect3DRMMeshBuilder>(moved).Get(), nullptr);
    EXPECT_EQ(StaticRefCast<IDirect3DRMFrame>(moved).Get(), f.Get());
    EXPECT_EQ(f->RefCount(), 3u);  // the temporaries gave theirs back
}

// An object its owner keeps when unreferenced, so that a release too many
// can be made without freeing anything.
struct Dormant : IUnknown {
    // Returning true keeps the object alive when its count reaches zero, so the test below can
    // release it once more without freeing it.
    bool OnUnreferenced() override { return true; }
    // DestroyDormant is the only way this object is freed; the test must call End last.
    void End() { DestroyDormant(); }
};

TEST(RefPtr, AReleaseTooManyIsCaught) {
    auto* object = new Dormant;
    EXPECT_EQ(object->Release(), 0u);
    // The extra release stops a debug build with this message. In release builds the count stays
    // at zero, as the next check expects.
    EXPECT_DEBUG_DEATH(object->Release(), "holds no reference");
    EXPECT_EQ(object->RefCount(), 0u);  // release builds ignore it
    object->End();
}

void Throws(IDirect3DRMObject*, void*) { throw std::runtime_error("callback failed"); }

TEST(Object, CallbackExceptionsStopAtTheEngine) {
    std::vector<std::string> log;
    gLog = &log;
    Root root;
    RefPtr<IDirect3DRMFrame> f = root.Frame();
    static char first[] = "first";
    f->AddDestroyCallback(LogDestroy, first);
    f->AddDestroyCallback(Throws, nullptr);  // runs before "first"
    // The exception must not escape the release. The remaining callback still runs, as the log
    // check shows.
    EXPECT_NO_THROW(f = nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"first:Frame"});

    // A throwing move callback fails Tick; the frame and the other callbacks
    // still move.
    static int calls;
    // Static, so the capture-less lambdas below can reach it; they must convert to plain function
    // pointers. It is reset because a static keeps its value between runs.
    calls = 0;
    RefPtr<IDirect3DRMFrame> moving = root.Frame();
    // Velocity 1 along x, so Tick(1) should move the frame to x = 1.
    moving->SetVelocity(nullptr, 1, 0, 0, 0);
    moving->AddMoveCallback([](IDirect3DRMFrame*, void*, D3DVALUE) { throw std::bad_alloc(); }, nullptr);
    moving->AddMoveCallback([](IDirect3DRMFrame*, void*, D3DVALUE) { throw 1; }, nullptr);
    moving->AddMoveCallback([](IDirect3DRMFrame*, void*, D3DVALUE) { ++calls; }, nullptr);
    // Tick turns the thrown bad_alloc into D3DRMERR_BADALLOC and still runs the counting callback
    // once.
    EXPECT_EQ(root.rm->Tick(1), D3DRMERR_BADALLOC);  // the first failure
    EXPECT_EQ(calls, 1);
    D3DVECTOR p;
    moving->GetPosition(nullptr, &p);
    // 1 = velocity 1 × elapsed 1, so the frame moved despite the throwing callbacks.
    EXPECT_EQ(p.x, 1);
}

}  // namespace
