// Devices, drivers and the immediate-mode layer: creation and fallback,
// the process-wide device list, enumeration, execute buffers and forced
// render states, and rendering through Tick.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Stage.h"
#include "engine/Direct3DDevice.h"

namespace {

using stage::Stage;

// A copy of each enumeration callback's arguments, so they can be checked after EnumDevices
// returns.
struct Enumerated {
    GUID guid;
    std::string name, description;
    D3DDEVICEDESC hardware, emulation;
};

// Note the callback order: description comes before name, while the struct stores name first.
// Returning D3DENUMRET_OK asks for the next driver.
HRESULT Collect(GUID* guid, char* description, char* name, D3DDEVICEDESC* hw, D3DDEVICEDESC* emu,
                void* context) {
    static_cast<std::vector<Enumerated>*>(context)->push_back({*guid, name, description, *hw, *emu});
    return D3DENUMRET_OK;
}

// Cancelling on the first driver must stop the enumeration after one call, while EnumDevices
// itself still reports success.
HRESULT CancelFirst(GUID*, char*, char*, D3DDEVICEDESC*, D3DDEVICEDESC*, void* context) {
    ++*static_cast<int*>(context);
    return D3DENUMRET_CANCEL;
}

TEST(Drivers, EnumeratedThroughDirectDraw) {
    RefPtr<IDirectDraw> dd;
    // A null GUID asks for the default DirectDraw object.
    ASSERT_EQ(DirectDrawCreate(nullptr, dd.Put(), nullptr), DD_OK);
    GUID other{1, 2, 3, {4}};
    IDirectDraw* none = nullptr;
    // An unknown GUID fails and leaves the output null.
    EXPECT_EQ(DirectDrawCreate(&other, &none, nullptr), DDERR_INVALIDDIRECTDRAWGUID);
    EXPECT_EQ(none, nullptr);

    RefPtr<IDirect3D> d3d;
    ASSERT_EQ(dd->QueryInterface(d3d.Put()), S_OK);
    std::vector<Enumerated> found;
    ASSERT_EQ(d3d->EnumDevices(&Collect, &found), D3D_OK);
    // Two software drivers, in order: RGB at index 0 and mono at index 1, matching the models
    // array.
    ASSERT_EQ(found.size(), 2u);
    const D3DCOLORMODEL models[] = {D3DCOLOR_RGB, D3DCOLOR_MONO};
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Enumerated& e = found[i];
        EXPECT_FALSE(e.name.empty());
        EXPECT_FALSE(e.description.empty());
        EXPECT_EQ(e.hardware.dcmColorModel, 0u);  // software only
        EXPECT_EQ(e.emulation.dwSize, 172u);
        EXPECT_EQ(e.emulation.dcmColorModel, models[i]);
        EXPECT_TRUE(e.emulation.dwFlags & D3DDD_TRICAPS);
        const DWORD cull = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
        EXPECT_EQ(e.emulation.dpcTriCaps.dwMiscCaps & cull, cull);
        // The shading caps checked depend on the driver's colour model.
        const DWORD shade = models[i] == D3DCOLOR_RGB
                                ? D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB
                                : D3DPSHADECAPS_COLORFLATMONO | D3DPSHADECAPS_COLORGOURAUDMONO;
        EXPECT_EQ(e.emulation.dpcTriCaps.dwShadeCaps & shade, shade);
        // Mapping the GUID back gives the index it was enumerated at.
        EXPECT_EQ(FindSoftwareDriver(&e.guid), static_cast<int>(i));
    }
    EXPECT_FALSE(found[0].guid == found[1].guid);
    int calls = 0;
    ASSERT_EQ(d3d->EnumDevices(&CancelFirst, &calls), D3D_OK);
    EXPECT_EQ(calls, 1);
}

// Keeps the pointer itself rather than the GUID's value, to test where it points.
HRESULT KeepGuid(GUID* guid, char*, char*, D3DDEVICEDESC*, D3DDEVICEDESC*, void* context) {
    static_cast<std::vector<GUID*>*>(context)->push_back(guid);
    return D3DENUMRET_OK;
}

// Callers keep the GUID pointer to name the driver later, long after the
// enumeration returned: it must point at the driver's own GUID.
TEST(Drivers, EnumeratedGuidPointersOutliveTheEnumeration) {
    RefPtr<IDirectDraw> dd;
    ASSERT_EQ(DirectDrawCreate(nullptr, dd.Put(), nullptr), DD_OK);
    RefPtr<IDirect3D> d3d;
    ASSERT_EQ(dd->QueryInterface(d3d.Put()), S_OK);
    std::vector<GUID*> first, second;
    ASSERT_EQ(d3d->EnumDevices(&KeepGuid, &first), D3D_OK);
    ASSERT_EQ(d3d->EnumDevices(&KeepGuid, &second), D3D_OK);
    ASSERT_EQ(first.size(), static_cast<std::size_t>(SoftwareDriverCount()));
    for (int i = 0; i < SoftwareDriverCount(); ++i) {
        SCOPED_TRACE(i);
        const GUID* kept = first[static_cast<std::size_t>(i)];
        // The pointer must be the driver's own GUID, the same address on every enumeration.
        EXPECT_EQ(kept, &GetSoftwareDriver(i).guid);
        EXPECT_EQ(kept, second[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(*kept == GetSoftwareDriver(i).guid);
        // Naming the kept pointer when creating a device must select driver i.
        Stage s(16, 16, kept);
        ASSERT_TRUE(s.device);
        EXPECT_EQ(s.device->Driver(), i);
    }
}

TEST(Drivers, DeviceCreationPicksTheDriverOrFails) {
    Stage s;
    RefPtr<IDirect3DRMDevice> dev;
    const GUID unknown{0xdeadbeef, 1, 2, {3}};
    // An unknown driver GUID fails with BADDEVICE and leaves the output null.
    EXPECT_EQ(s.rm->CreateDeviceFromClipper(s.clipper.Get(), &unknown, 32, 32, dev.Put()), D3DRMERR_BADDEVICE);
    EXPECT_FALSE(dev);
    // A missing clipper, a zero width and an oversized height are each refused as bad values.
    EXPECT_EQ(s.rm->CreateDeviceFromClipper(nullptr, nullptr, 32, 32, dev.Put()), D3DRMERR_BADVALUE);
    EXPECT_EQ(s.rm->CreateDeviceFromClipper(s.clipper.Get(), nullptr, 0, 32, dev.Put()), D3DRMERR_BADVALUE);
    EXPECT_EQ(s.rm->CreateDeviceFromClipper(s.clipper.Get(), nullptr, 32, 100000, dev.Put()), D3DRMERR_BADVALUE);

    EXPECT_EQ(s.device->GetColorModel(), D3DCOLOR_RGB);  // null: the default driver
    const GUID mono = GetSoftwareDriver(1).guid;
    ASSERT_EQ(s.rm->CreateDeviceFromClipper(s.clipper.Get(), &mono, 40, 30, dev.Put()), D3DRM_OK);
    EXPECT_EQ(dev->GetColorModel(), D3DCOLOR_MONO);
    EXPECT_EQ(dev->GetWidth(), 40u);
    EXPECT_EQ(dev->GetHeight(), 30u);
    // 160 bytes per row: 40 pixels of four bytes each, matching the 32-bit pixel values read
    // elsewhere in this file.
    EXPECT_EQ(dev->Pitch(), 160);

    RefPtr<IDirect3DDevice> d3d;
    // The immediate-mode device reports the chosen driver's caps: no hardware colour model, and
    // mono in emulation.
    ASSERT_EQ(dev->GetDirect3DDevice(d3d.Put()), D3DRM_OK);
    D3DDEVICEDESC hw, emu;
    ASSERT_EQ(d3d->GetCaps(&hw, &emu), D3D_OK);
    EXPECT_EQ(hw.dcmColorModel, 0u);
    EXPECT_EQ(emu.dcmColorModel, D3DCOLOR_MONO);
}

TEST(Drivers, SettingsDefaultsAndValidation) {
    Stage s;
    IDirect3DRMDevice* d = s.device.Get();
    EXPECT_EQ(d->GetQuality(), D3DRMRENDER_FLAT);
    EXPECT_EQ(d->GetShades(), 32u);
    EXPECT_EQ(d->GetDither(), 1);
    EXPECT_EQ(d->GetTextureQuality(), D3DRMTEXTURE_NEAREST);
    EXPECT_EQ(d->GetBufferCount(), 1u);
    EXPECT_EQ(d->GetWireframeOptions(), D3DRMWIREFRAME_CULL);
    // Shade counts of 1 and 8192 are refused; 512 is taken and read back.
    EXPECT_EQ(d->SetShades(1), D3DRMERR_BADVALUE);
    EXPECT_EQ(d->SetShades(8192), D3DRMERR_BADVALUE);
    EXPECT_EQ(d->SetShades(512), D3DRM_OK);
    EXPECT_EQ(d->GetShades(), 512u);
    EXPECT_EQ(d->SetTextureQuality(static_cast<D3DRMTEXTUREQUALITY>(6)), D3DRMERR_BADVALUE);
    // The quality value is stored as given and read back unchanged.
    EXPECT_EQ(d->SetQuality(129), D3DRM_OK);
    EXPECT_EQ(d->GetQuality(), 129u);
    RefPtr<IDirect3DRMViewportArray> vps;
    // The device lists its viewports; the stage's single viewport is the only entry.
    ASSERT_EQ(d->GetViewports(vps.Put()), D3DRM_OK);
    ASSERT_EQ(vps->GetSize(), 1u);
    EXPECT_EQ(vps->Items()[0].Get(), s.viewport.Get());
}

// The device list is shared by all root objects: a device made under the Stage's own root appears
// in another root's list, and leaves it when the Stage is destroyed.
TEST(Drivers, DeviceListIsProcessWide) {
    RefPtr<IDirect3DRMDeviceArray> before;
    RefPtr<IDirect3DRM> other;
    ASSERT_EQ(Direct3DRMCreate(other.Put()), D3DRM_OK);
    ASSERT_EQ(other->GetDevices(before.Put()), D3DRM_OK);
    // The size is counted first because other devices may already exist in the process.
    const DWORD base = before->GetSize();
    {
        Stage s;  // its own root object
        RefPtr<IDirect3DRMDeviceArray> during;
        ASSERT_EQ(other->GetDevices(during.Put()), D3DRM_OK);
        ASSERT_EQ(during->GetSize(), base + 1);
        // A new device is appended at the end of the list.
        EXPECT_EQ(during->Items().back().Get(), s.device.Get());
    }
    RefPtr<IDirect3DRMDeviceArray> after;
    ASSERT_EQ(other->GetDevices(after.Put()), D3DRM_OK);
    EXPECT_EQ(after->GetSize(), base);
}

TEST(Drivers, ViewportOutlivingItsDeviceFailsCleanly) {
    Stage s;
    RefPtr<IDirect3DRMViewport> vp = s.viewport;
    // Our copy is taken before the stage drops its own, so the viewport survives the device.
    s.viewport = nullptr;
    s.device = nullptr;  // the device goes; the viewport stays with us
    RefPtr<IDirect3DRMDevice> dev;
    // Each call that needs the device fails with BADOBJECT once the device is gone.
    EXPECT_EQ(vp->GetDevice(dev.Put()), D3DRMERR_BADOBJECT);
    EXPECT_EQ(vp->Clear(), D3DRMERR_BADOBJECT);
    EXPECT_EQ(vp->Render(s.root.Get()), D3DRMERR_BADOBJECT);
    RefPtr<IDirect3DRMPickedArray> picks;
    EXPECT_EQ(vp->Pick(1, 1, picks.Put()), D3DRMERR_BADOBJECT);
}

// Forces one render state the way the setup dialog does: unlock, set, lock,
// in one execute buffer run on the device's first viewport.
HRESULT Force(IDirect3DDevice* dev, DWORD type, DWORD value) {
    RefPtr<IDirect3DViewport> vp;
    // A null current viewport with D3DNEXT_HEAD gives the device's first viewport.
    HRESULT hr = dev->NextViewport(nullptr, vp.Put(), D3DNEXT_HEAD);
    if (FAILED(hr)) return hr;
    D3DEXECUTEBUFFERDESC desc;
    desc.dwSize = 20;
    desc.dwFlags = D3DDEB_BUFSIZE;
    // 32 bytes = a 4-byte instruction header + three 8-byte states + a 4-byte exit instruction.
    desc.dwBufferSize = 32;
    RefPtr<IDirect3DExecuteBuffer> buf;
    if (FAILED(hr = dev->CreateExecuteBuffer(&desc, buf.Put(), nullptr))) return hr;
    if (FAILED(hr = buf->Lock(&desc))) return hr;
    std::uint8_t* p = static_cast<std::uint8_t*>(desc.lpData);
    std::memset(p, 0, 32);
    // The opcode, an 8-byte size for each state, and a count of 3 states.
    const D3DINSTRUCTION state{D3DOP_STATERENDER, 8, 3};
    // The override entries for the same state: value 0 unlocks it, the plain entry sets it, and
    // value 1 locks it again.
    const D3DSTATE s[3] = {{type + D3DSTATE_OVERRIDE_BIAS, 0}, {type, value}, {type + D3DSTATE_OVERRIDE_BIAS, 1}};
    const D3DINSTRUCTION exit{D3DOP_EXIT, 0, 0};
    // The pieces go at offsets 0, 4 and 28, filling the 32 bytes exactly.
    std::memcpy(p, &state, 4);
    std::memcpy(p + 4, s, 24);
    std::memcpy(p + 28, &exit, 4);
    if (FAILED(hr = buf->Unlock())) return hr;
    D3DEXECUTEDATA data;
    // The instruction length covers the whole buffer, including the exit instruction.
    data.dwInstructionLength = 32;
    buf->SetExecuteData(&data);
    // EndScene runs only when Execute succeeded. After a failed Execute the scene is left without
    // an EndScene, which the test below relies on.
    if (SUCCEEDED(hr = dev->BeginScene())) {
        if (SUCCEEDED(hr = dev->Execute(buf.Get(), vp.Get(), D3DEXECUTE_UNCLIPPED))) hr = dev->EndScene();
    }
    return hr;
}

TEST(RenderStates, ExecuteBufferBytesMatchTheDialogsLayout) {
    Stage s;
    RefPtr<IDirect3DDevice> d3d;
    ASSERT_EQ(s.device->GetDirect3DDevice(d3d.Put()), D3DRM_OK);
    ASSERT_EQ(Force(d3d.Get(), D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), D3D_OK);
    EXPECT_EQ(d3d->States().Get(D3DRENDERSTATE_CULLMODE), D3DCULL_NONE);
    // The forced value is both set and locked.
    EXPECT_TRUE(d3d->States().locked[D3DRENDERSTATE_CULLMODE]);
    // A plain set no longer changes a locked state.
    d3d->States().Set(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
    EXPECT_EQ(d3d->States().Get(D3DRENDERSTATE_CULLMODE), D3DCULL_NONE);

    // Misuse: locked buffers, scenes out of order, truncated instructions.
    D3DEXECUTEBUFFERDESC desc;
    desc.dwFlags = D3DDEB_BUFSIZE;
    desc.dwBufferSize = 8;
    RefPtr<IDirect3DExecuteBuffer> buf;
    ASSERT_EQ(d3d->CreateExecuteBuffer(&desc, buf.Put(), nullptr), D3D_OK);
    RefPtr<IDirect3DViewport> vp;
    ASSERT_EQ(d3d->NextViewport(nullptr, vp.Put(), D3DNEXT_HEAD), D3D_OK);
    RefPtr<IDirect3DViewport> next;
    // There is only one viewport, so asking for the next one finds nothing.
    EXPECT_EQ(d3d->NextViewport(vp.Get(), next.Put(), D3DNEXT_NEXT), D3DRMERR_NOTFOUND);
    // Execute outside a scene fails.
    EXPECT_EQ(d3d->Execute(buf.Get(), vp.Get(), 0), D3DERR_SCENE_NOT_IN_SCENE);
    ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    EXPECT_EQ(d3d->BeginScene(), D3DERR_SCENE_IN_SCENE);
    ASSERT_EQ(buf->Lock(&desc), D3D_OK);
    // A buffer can be locked only once at a time, and Execute refuses a buffer that is locked.
    EXPECT_EQ(buf->Lock(&desc), D3DERR_EXECUTE_LOCKED);
    EXPECT_EQ(d3d->Execute(buf.Get(), vp.Get(), 0), D3DERR_EXECUTE_LOCKED);
    const D3DINSTRUCTION tooLong{D3DOP_STATERENDER, 8, 2};  // claims 16 bytes, 4 remain
    std::memcpy(desc.lpData, &tooLong, 4);
    ASSERT_EQ(buf->Unlock(), D3D_OK);
    D3DEXECUTEDATA data;
    data.dwInstructionLength = 9;
    // 9 bytes would run one past the 8-byte buffer.
    EXPECT_EQ(buf->SetExecuteData(&data), DDERR_INVALIDPARAMS);  // past the buffer's end
    data.dwInstructionLength = 8;
    ASSERT_EQ(buf->SetExecuteData(&data), D3D_OK);
    // After its 4-byte header only 4 bytes remain, too few for the 16 the instruction claims, so
    // Execute fails. The scene is still open, and EndScene closes it exactly once.
    EXPECT_EQ(d3d->Execute(buf.Get(), vp.Get(), 0), D3DERR_EXECUTE_FAILED);
    EXPECT_EQ(d3d->EndScene(), D3D_OK);
    EXPECT_EQ(d3d->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
}

// The setup dialog ends a scene only when its Execute succeeded: after any
// failed Execute the next BeginScene must start a new scene, while a scene
// whose Execute succeeded still stays open until EndScene.
TEST(RenderStates, FailedExecuteLeavesTheDeviceReadyForANewScene) {
    Stage s;
    RefPtr<IDirect3DDevice> d3d;
    ASSERT_EQ(s.device->GetDirect3DDevice(d3d.Put()), D3DRM_OK);
    RefPtr<IDirect3DViewport> vp;
    ASSERT_EQ(d3d->NextViewport(nullptr, vp.Put(), D3DNEXT_HEAD), D3D_OK);
    D3DEXECUTEBUFFERDESC desc;
    desc.dwFlags = D3DDEB_BUFSIZE;
    desc.dwBufferSize = 8;
    RefPtr<IDirect3DExecuteBuffer> truncated, locked;
    ASSERT_EQ(d3d->CreateExecuteBuffer(&desc, truncated.Put(), nullptr), D3D_OK);
    ASSERT_EQ(d3d->CreateExecuteBuffer(&desc, locked.Put(), nullptr), D3D_OK);
    ASSERT_EQ(truncated->Lock(&desc), D3D_OK);
    const D3DINSTRUCTION tooLong{D3DOP_STATERENDER, 8, 2};
    std::memcpy(desc.lpData, &tooLong, 4);
    ASSERT_EQ(truncated->Unlock(), D3D_OK);
    D3DEXECUTEDATA data;
    data.dwInstructionLength = 8;
    ASSERT_EQ(truncated->SetExecuteData(&data), D3D_OK);
    // This buffer stays locked so the loop can try executing it.
    ASSERT_EQ(locked->Lock(&desc), D3D_OK);

    const struct {
        const char* name;
        IDirect3DExecuteBuffer* buffer;
        HRESULT error;
    } kFailures[] = {
        {"truncated instruction", truncated.Get(), D3DERR_EXECUTE_FAILED},
        {"locked buffer", locked.Get(), D3DERR_EXECUTE_LOCKED},
        {"no buffer", nullptr, DDERR_INVALIDPARAMS},
    };
    for (const auto& k : kFailures) {
        SCOPED_TRACE(k.name);
        // BeginScene must succeed on every pass, even though the previous pass's failed Execute
        // was never followed by EndScene.
        ASSERT_EQ(d3d->BeginScene(), D3D_OK);
        EXPECT_EQ(d3d->Execute(k.buffer, vp.Get(), 0), k.error);
        // No EndScene, as the dialog does: the device must take a whole
        // forced state again.
        EXPECT_EQ(Force(d3d.Get(), D3DRENDERSTATE_ZFUNC, D3DCMP_LESS), D3D_OK);
        EXPECT_EQ(d3d->States().Get(D3DRENDERSTATE_ZFUNC), D3DCMP_LESS);
    }
    // A failure abandons only the scene it happened in.
    ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    // A failed Execute inside an ordinary scene still lets that scene be ended once.
    EXPECT_EQ(d3d->Execute(truncated.Get(), vp.Get(), 0), D3DERR_EXECUTE_FAILED);
    EXPECT_EQ(d3d->EndScene(), D3D_OK);
    EXPECT_EQ(d3d->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
    // A scene with no failure stays open: a second BeginScene is refused until EndScene.
    ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    EXPECT_EQ(d3d->BeginScene(), D3DERR_SCENE_IN_SCENE);
    EXPECT_EQ(d3d->EndScene(), D3D_OK);
}

TEST(RenderStates, ForcedStatesHoldWhileTheEngineRenders) {
    // A quad facing away from the camera (culled by default) in front of a
    // red quad facing it; a green near quad then a blue far one drawn later.
    const struct {
        const char* name;
        DWORD type, value;
        std::uint32_t centre;  // pixel at the centre after one Tick
    } kCases[] = {
        {"defaults: back face culled, near quad wins", 0, 0, 0xFF00FF00u},
        {"cull none: the back-facing white quad shows", D3DRENDERSTATE_CULLMODE, D3DCULL_NONE, 0xFFFFFFFFu},
        {"cull cw: front faces culled, the back-facing quad shows", D3DRENDERSTATE_CULLMODE, D3DCULL_CW,
         0xFFFFFFFFu},
        {"z always: last drawn (far blue) wins", D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS, 0xFF0000FFu},
        {"z disabled: last drawn wins", D3DRENDERSTATE_ZENABLE, 0, 0xFF0000FFu},
        {"z writes off: the far quad still passes the cleared depth", D3DRENDERSTATE_ZWRITEENABLE, 0,
         0xFF0000FFu},
        {"z greater: nothing passes a cleared buffer", D3DRENDERSTATE_ZFUNC, D3DCMP_GREATER, 0xFF000000u},
    };
    for (const auto& k : kCases) {
        // A fresh stage for each case, so a state locked by one case cannot carry into the next.
        Stage s(16, 16);
        // Unlit flat shading without dither makes each quad's pixels exactly its set colour, so
        // the centre can be compared to a constant.
        s.device->SetQuality(D3DRMRENDER_UNLITFLAT);
        s.device->SetDither(0);
        RefPtr<IDirect3DRMFrame> f = s.Frame();
        // Half-extents 0.4: a few pixels around the centre at these depths.
        RefPtr<IDirect3DRMMeshBuilder> back = s.Quad(-0.4f, -0.4f, 0.4f, 0.4f, 2);
        back->Scale(-1, 1, 1);  // mirrored: now wound the other way
        back->SetColor(0xFFFFFFFFu);
        RefPtr<IDirect3DRMMeshBuilder> nearQuad = s.Quad(-0.4f, -0.4f, 0.4f, 0.4f, 3);
        nearQuad->SetColor(0xFF00FF00u);
        RefPtr<IDirect3DRMMeshBuilder> farQuad = s.Quad(-0.4f, -0.4f, 0.4f, 0.4f, 4);
        farQuad->SetColor(0xFF0000FFu);
        f->AddVisual(back.Get());
        f->AddVisual(nearQuad.Get());
        f->AddVisual(farQuad.Get());
        // Type 0 marks the defaults case, which forces nothing.
        if (k.type) {
            RefPtr<IDirect3DDevice> d3d;
            ASSERT_EQ(s.device->GetDirect3DDevice(d3d.Put()), D3DRM_OK);
            ASSERT_EQ(Force(d3d.Get(), k.type, k.value), D3D_OK);
        }
        // Tick must present exactly once per device.
        const std::uint64_t presented = s.device->PresentCount();
        ASSERT_EQ(s.rm->Tick(0), D3DRM_OK);  // renders every device, then presents
        EXPECT_EQ(s.device->PresentCount(), presented + 1) << k.name;
        EXPECT_EQ(s.Pixel(8, 8), k.centre) << k.name;
        // The corner lies outside every quad, so it keeps the black background in each case.
        EXPECT_EQ(s.Pixel(0, 0), 0xFF000000u) << k.name;
    }
}

TEST(RenderStates, TicksCountTrianglesAndUseTheBackground) {
    Stage s(16, 16);
    RefPtr<IDirect3DRMFrame> f = s.Frame();
    RefPtr<IDirect3DRMMeshBuilder> q = s.Quad(-0.5f, -0.5f, 0.5f, 0.5f, 2, 3);  // 9 quads = 18 triangles
    f->AddVisual(q.Get());
    // A blue background is what the corner pixel shows after the Tick.
    s.root->SetSceneBackgroundRGB(0, 0, 1);
    ASSERT_EQ(s.rm->Tick(1), D3DRM_OK);
    EXPECT_EQ(s.device->GetTrianglesDrawn(), 18u);
    EXPECT_EQ(s.Pixel(0, 0), 0xFF0000FFu);
    // Presenting the frame again (a window repaint) keeps its count.
    ASSERT_EQ(s.device->HandlePaint(0), D3DRM_OK);
    ASSERT_EQ(s.device->Update(), D3DRM_OK);
    EXPECT_EQ(s.device->GetTrianglesDrawn(), 18u);
    // Moved out of view: nothing drawn.
    f->SetPosition(nullptr, 0, 0, -10);
    ASSERT_EQ(s.rm->Tick(1), D3DRM_OK);
    // Each Tick counts its own triangles, so the count drops to 0 when nothing is in view.
    EXPECT_EQ(s.device->GetTrianglesDrawn(), 0u);
}

}  // namespace
