// The render-state list's editing rules and the forcing routine on a real
// device: the state is set and locked, stops at the first failing step.
#include <gtest/gtest.h>

#include "dxenum/ForceRenderState.h"
#include "dxenum/RenderStateTable.h"
#include "engine/Engine.h"

using Lines = std::vector<std::string>;

// Each case starts from its own list of "TYPE=value" lines, applies one type/value pair and
// compares the whole list, so order counts: a replaced line keeps its index, and a new type goes
// at the end.
TEST(RenderStateList, AddReplacesRemovesOrIgnores) {
    const struct {
        const char* name;
        Lines before;
        std::string type, value;
        Lines after;
    } kCases[] = {
        {"a new type is appended", {"D3DRENDERSTATE_ZENABLE=1"}, "D3DRENDERSTATE_CULLMODE", "1",
         {"D3DRENDERSTATE_ZENABLE=1", "D3DRENDERSTATE_CULLMODE=1"}},
        {"a listed type gets the new value in place",
         {"D3DRENDERSTATE_CULLMODE=1", "D3DRENDERSTATE_ZENABLE=1"}, "D3DRENDERSTATE_CULLMODE", "2",
         {"D3DRENDERSTATE_CULLMODE=2", "D3DRENDERSTATE_ZENABLE=1"}},
        {"no value removes the type's line",
         {"D3DRENDERSTATE_CULLMODE=1", "D3DRENDERSTATE_ZENABLE=1"}, "D3DRENDERSTATE_CULLMODE", "",
         {"D3DRENDERSTATE_ZENABLE=1"}},
        {"no value and no line adds nothing", {}, "D3DRENDERSTATE_CULLMODE", "", {}},
        {"no type changes nothing", {"D3DRENDERSTATE_ZENABLE=1"}, "", "1", {"D3DRENDERSTATE_ZENABLE=1"}},
    };
    for (const auto& k : kCases) {
        // A copy for each case, because SetRenderStateLine edits the vector in place and the cases
        // must not see each other's results.
        Lines lines = k.before;
        SetRenderStateLine(lines, k.type, k.value);
        // The case name is streamed so that a failure says which case broke.
        EXPECT_EQ(lines, k.after) << k.name;
    }
}

TEST(RenderStateList, NamesValuesAndTypeNumbers) {
    // Only the first '=' splits the line. "(def)" stays part of the name, "A=B=C" gives "B=C", and
    // a line with no '=' gives an empty value.
    EXPECT_EQ(NamePart("D3DCULL_CCW(def)=3"), "D3DCULL_CCW(def)");
    EXPECT_EQ(ValuePart("D3DCULL_CCW(def)=3"), "3");
    EXPECT_EQ(ValuePart("NOVALUE"), "");
    EXPECT_EQ(ValuePart("A=B=C"), "B=C");
    // The values of table entry 3, called zfunc here, are "NAME=value" lines. ValueOfName gives
    // the value after the matching name ("8" for D3DCMP_ALWAYS) and an empty string for a name the
    // list lacks.
    const Lines& zfunc = RenderStateTable()[3].values;
    EXPECT_EQ(ValueOfName(zfunc, "D3DCMP_ALWAYS"), "8");
    EXPECT_EQ(ValueOfName(zfunc, "D3DCMP_MISSING"), "");
    const struct {
        const char* name;
        int type;
    } kTypes[] = {{"D3DRENDERSTATE_CULLMODE", 22}, {"D3DRENDERSTATE_ZENABLE", 7},
                  {"D3DRENDERSTATE_ZWRITEENABLE", 14}, {"D3DRENDERSTATE_ZFUNC", 23},
                  {"D3DRENDERSTATE_FOGENABLE", -1}};
    // RenderStateTypeOf maps a state name to its type number and gives -1 for a name it does not
    // know, as FOGENABLE shows.
    for (const auto& k : kTypes) EXPECT_EQ(RenderStateTypeOf(k.name), k.type) << k.name;
}

namespace {

// A device with one viewport, or none.
struct DeviceStage {
    // Members are destroyed in reverse order of declaration, so d3d, viewport and device are
    // released before ddraw, the frames and rm.
    RefPtr<IDirect3DRM> rm;
    RefPtr<IDirect3DRMFrame> root, camera;
    RefPtr<IDirectDraw> ddraw;
    RefPtr<IDirectDrawClipper> clipper;
    RefPtr<IDirect3DRMDevice> device;
    RefPtr<IDirect3DRMViewport> viewport;
    RefPtr<IDirect3DDevice> d3d;

    // Builds rm, a root frame, a camera frame under it, a clipper on a window and an 8x8 device.
    // The viewport is made only when withViewport is true, and FailuresTouchNothing leaves it out
    // so that forcing fails.
    explicit DeviceStage(bool withViewport) {
        Direct3DRMCreate(rm.Put());
        rm->CreateFrame(nullptr, root.Put());
        rm->CreateFrame(root.Get(), camera.Put());
        DirectDrawCreate(nullptr, ddraw.Put(), nullptr);
        ddraw->CreateClipper(0, clipper.Put(), nullptr);
        clipper->SetHWnd(0, 1);
        EXPECT_EQ(rm->CreateDeviceFromClipper(clipper.Get(), nullptr, 8, 8, device.Put()), D3DRM_OK);
        if (withViewport) rm->CreateViewport(device.Get(), camera.Get(), 0, 0, 8, 8, viewport.Put());
        // d3d is the immediate-mode device under the retained device; the tests read and lock
        // states through its States().
        EXPECT_EQ(device->GetDirect3DDevice(d3d.Put()), D3DRM_OK);
    }
};

}  // namespace

TEST(ForceRenderState, SetsAndLocksTheState) {
    DeviceStage s(true);
    ASSERT_EQ(ForceRenderState(s.d3d.Get(), D3DRENDERSTATE_ZENABLE, 0), D3D_OK);
    // ForceRenderState works on the immediate device and ForceDeviceRenderState on the retained
    // one. Both write into the same state block that is read at the next line.
    ASSERT_EQ(ForceDeviceRenderState(s.device.Get(), D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS), D3D_OK);
    D3DRenderStates& states = s.d3d->States();
    EXPECT_EQ(states.Get(D3DRENDERSTATE_ZENABLE), 0u);
    EXPECT_EQ(states.Get(D3DRENDERSTATE_ZFUNC), static_cast<DWORD>(D3DCMP_ALWAYS));
    // Locked: the renderer's own settings do not take.
    states.Set(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    EXPECT_EQ(states.Get(D3DRENDERSTATE_ZFUNC), static_cast<DWORD>(D3DCMP_ALWAYS));
    // Only states that were forced are locked; CULLMODE was never forced and stays open.
    EXPECT_FALSE(states.locked[D3DRENDERSTATE_CULLMODE]);
    // A locked state can be forced again; the scene was closed each time.
    ASSERT_EQ(ForceRenderState(s.d3d.Get(), D3DRENDERSTATE_ZFUNC, D3DCMP_LESS), D3D_OK);
    EXPECT_EQ(states.Get(D3DRENDERSTATE_ZFUNC), static_cast<DWORD>(D3DCMP_LESS));
    // A scene can still be begun and ended, so neither force left one open.
    EXPECT_EQ(s.d3d->BeginScene(), D3D_OK);
    EXPECT_EQ(s.d3d->EndScene(), D3D_OK);
}

TEST(ForceRenderState, FailuresTouchNothing) {
    // A null device is refused with E_INVALIDARG before any work.
    EXPECT_EQ(ForceRenderState(nullptr, D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), E_INVALIDARG);
    EXPECT_EQ(ForceDeviceRenderState(nullptr, D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), E_INVALIDARG);

    DeviceStage s(false);  // no viewport to execute on
    // The reference count is taken before the failing call so that any reference the routine took
    // and kept would show as a difference.
    const ULONG refs = s.d3d->RefCount();
    EXPECT_TRUE(FAILED(ForceRenderState(s.d3d.Get(), D3DRENDERSTATE_CULLMODE, D3DCULL_NONE)));
    // CULLMODE keeps D3DCULL_CCW, its value before the call, because the failed force wrote
    // nothing.
    EXPECT_EQ(s.d3d->States().Get(D3DRENDERSTATE_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_FALSE(s.d3d->States().locked[D3DRENDERSTATE_CULLMODE]);
    EXPECT_EQ(s.d3d->RefCount(), refs);
    // No scene was left open.
    EXPECT_EQ(s.d3d->BeginScene(), D3D_OK);
    EXPECT_EQ(s.d3d->EndScene(), D3D_OK);
}
