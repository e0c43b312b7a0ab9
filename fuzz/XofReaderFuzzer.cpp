// The X-file reader from memory, the whole way to engine objects and on to
// the screen: any input must give a result without a crash, leak, hang or
// sanitizer report; a failure must leave the target frame empty; whatever
// loads is rendered (in a fill mode picked from the input's size, so every
// mode sees every input shape over a fuzzing run) and picked at the centre
// of a small viewport, with the camera fitted to it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/Engine.h"

namespace {

constexpr int kWidth = 32, kHeight = 24;

HRESULT NoTexture(char*, void*, IDirect3DRMTexture** out) {
    *out = nullptr;
    return D3DRMERR_FILENOTFOUND;
}

// One device and viewport for the whole run: a scene root with a light, a
// camera looking along +z.
struct Stage {
    RefPtr<IDirect3DRM> rm;
    RefPtr<IDirect3DRMFrame> root, camera;
    RefPtr<IDirect3DRMLight> light;
    RefPtr<IDirectDraw> ddraw;
    RefPtr<IDirectDrawClipper> clipper;
    RefPtr<IDirect3DRMDevice> device;
    RefPtr<IDirect3DRMViewport> viewport;

    Stage() {
        if (FAILED(Direct3DRMCreate(rm.Put())) || FAILED(rm->CreateFrame(nullptr, root.Put())) ||
            FAILED(rm->CreateFrame(root.Get(), camera.Put())) ||
            FAILED(rm->CreateLightRGB(D3DRMLIGHT_DIRECTIONAL, 1, 1, 1, light.Put())) ||
            FAILED(camera->AddLight(light.Get())) || FAILED(DirectDrawCreate(nullptr, ddraw.Put(), nullptr)) ||
            FAILED(ddraw->CreateClipper(0, clipper.Put(), nullptr)) || FAILED(clipper->SetHWnd(0, 1)) ||
            FAILED(rm->CreateDeviceFromClipper(clipper.Get(), nullptr, kWidth, kHeight, device.Put())) ||
            FAILED(rm->CreateViewport(device.Get(), camera.Get(), 0, 0, kWidth, kHeight, viewport.Put())))
            std::abort();
    }
};

Stage& TheStage() {
    static Stage stage;
    return stage;
}

// Puts the camera in front of the loaded box, far enough back to see all
// of it. A box that is not finite (coordinates that overflow under a frame
// transform) gets a fixed camera: the geometry is still drawn and picked.
void FitCamera(Stage& s, IDirect3DRMFrame* loaded) {
    RefPtr<IDirect3DRMMeshBuilder> merged;
    D3DRMBOX box{{0, 0, 0}, {0, 0, 0}};
    if (FAILED(s.rm->CreateMeshBuilder(merged.Put())) || FAILED(merged->AddFrame(loaded)) ||
        FAILED(merged->GetBox(&box)))
        std::abort();
    const float c[3] = {box.min.x * 0.5f + box.max.x * 0.5f, box.min.y * 0.5f + box.max.y * 0.5f,
                        box.min.z * 0.5f + box.max.z * 0.5f};
    const float radius = std::max({box.max.x * 0.5f - box.min.x * 0.5f, box.max.y * 0.5f - box.min.y * 0.5f,
                                   box.max.z * 0.5f - box.min.z * 0.5f, 1e-3f});
    const float distance = radius * 3;
    if (std::isfinite(c[0] + c[1] + c[2]) && std::isfinite(distance) && std::isfinite(c[2] - distance)) {
        s.camera->SetPosition(s.root.Get(), c[0], c[1], c[2] - distance);
        s.viewport->SetBack(distance + radius * 2);
        s.viewport->SetFront(std::max(distance - radius * 2, distance * 1e-3f));
    } else {
        s.camera->SetPosition(s.root.Get(), 0, 0, -10);
        s.viewport->SetBack(100);
        s.viewport->SetFront(1);
    }
}

void RenderAndPick(IDirect3DRMFrame* loaded, std::size_t size) {
    Stage& s = TheStage();
    static const D3DRMRENDERQUALITY kQualities[] = {D3DRMRENDER_GOURAUD, D3DRMRENDER_WIREFRAME,
                                                    D3DRMFILL_POINTS | D3DRMLIGHT_ON, D3DRMRENDER_UNLITFLAT,
                                                    D3DRMRENDER_PHONG};
    s.device->SetQuality(kQualities[size % (sizeof kQualities / sizeof kQualities[0])]);
    if (FAILED(s.root->AddChild(loaded))) std::abort();
    FitCamera(s, loaded);
    s.viewport->Clear();
    s.viewport->Render(s.root.Get());
    s.device->Update();
    RefPtr<IDirect3DRMPickedArray> picked;
    if (SUCCEEDED(s.viewport->Pick(kWidth / 2, kHeight / 2, picked.Put())) && !picked) std::abort();
    s.root->DeleteChild(loaded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    D3DRMLOADMEMORY memory{data, static_cast<DWORD>(size)};
    auto frame = RefPtr<IDirect3DRMFrame>::Adopt(new IDirect3DRMFrame());
    const HRESULT hr = frame->Load(&memory, nullptr, D3DRMLOAD_FROMMEMORY, NoTexture, nullptr);
    if (FAILED(hr)) {
        if (!frame->Children().empty() || !frame->Visuals().empty()) std::abort();
        return 0;
    }
    // Whatever loaded must be consistent enough to walk.
    for (const auto& visual : frame->Visuals()) {
        auto* builder = dynamic_cast<IDirect3DRMMeshBuilder*>(visual.Get());
        if (!builder) std::abort();
        const MeshData& d = builder->Data();
        for (std::uint32_t c : d.cornerVertex)
            if (c >= d.positions.size()) std::abort();
        for (std::uint32_t m : d.faceMaterial)
            if (m != MeshData::kNoIndex && m >= d.materials.size()) std::abort();
        for (const D3DVECTOR& p : d.positions)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
    }
    RenderAndPick(frame.Get(), size);
    return 0;
}
