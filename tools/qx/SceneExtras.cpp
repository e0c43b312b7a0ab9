/*
 * Lists the lights and texture wraps of a scene file: ReadSceneExtras loads it into a fresh engine
 * through LoadSceneFile, then Collect walks the frame tree and appends to out, which is not
 * cleared. The name functions turn enum values into text.
 */
#include "tools/qx/SceneExtras.h"

#include "scene/Wraps.h"
#include "xfile/SceneReader.h"

namespace {

// Depth first: a frame's lights, then the wraps of its visuals whose app data holds one, then each
// child in turn.
void Collect(IDirect3DRMFrame* frame, SceneExtras* out) {
    for (const RefPtr<IDirect3DRMLight>& light : frame->Lights())
        out->lights.push_back({frame->Name(), light->GetType(), light->GetColor(), light->GetRange()});
    for (const RefPtr<IDirect3DRMVisual>& visual : frame->Visuals()) {
        const TAppData* data = GetTAppData(visual.Get());
        if (data && data->Wrap)
            out->wraps.push_back({visual->Name(), static_cast<D3DRMWRAPTYPE>(data->Wrap->type)});
    }
    for (const RefPtr<IDirect3DRMFrame>& child : frame->Children()) Collect(child.Get(), out);
}

}  // namespace

HRESULT ReadSceneExtras(const char* path, bool mayHoldRecords, SceneExtras* out) {
    if (!mayHoldRecords) return D3DRM_OK;
    RefPtr<IDirect3DRM> rm;
    RefPtr<IDirect3DRMFrame> scene;
    HRESULT hr = Direct3DRMCreate(rm.Put());
    if (SUCCEEDED(hr)) hr = rm->CreateFrame(nullptr, scene.Put());
    if (SUCCEEDED(hr)) hr = LoadSceneFile(scene.Get(), path, nullptr);
    if (SUCCEEDED(hr)) Collect(scene.Get(), out);
    return hr;
}

const char* LightTypeName(D3DRMLIGHTTYPE type) {
    static const char* kNames[] = {"ambient", "point", "spot", "directional", "parallelpoint"};
    // The table follows the enum order; values past its last entry give "unknown".
    return type <= D3DRMLIGHT_PARALLELPOINT ? kNames[type] : "unknown";
}

const char* WrapTypeName(D3DRMWRAPTYPE type) {
    static const char* kNames[] = {"flat", "cylinder", "sphere", "chrome"};
    return type <= D3DRMWRAP_CHROME ? kNames[type] : "unknown";
}
