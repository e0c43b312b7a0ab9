#include "scene/Clear.h"

// The box of everything below frame, in frame's own coordinates: a mesh
// builder of a root object of its own merges the frame's contents and
// measures them. The engine merges lazily, so this walks the vertices once
// without copying them; the box is never cached because any command may
// have changed the scene.
HRESULT GetFrameBox(IDirect3DRMFrame* frame, D3DRMBOX* box) {
    if (!frame || !box) return D3DRMERR_BADVALUE;
    RefPtr<IDirect3DRM> rm;
    HRESULT hr = Direct3DRMCreate(rm.Put());
    if (FAILED(hr)) return hr;
    RefPtr<IDirect3DRMMeshBuilder> builder;
    hr = rm->CreateMeshBuilder(builder.Put());
    if (FAILED(hr)) return hr;
    hr = builder->AddFrame(frame);
    if (FAILED(hr)) return hr;
    D3DRMBOX result;
    hr = builder->GetBox(&result);
    if (FAILED(hr)) return hr;
    *box = result;
    return D3DRM_OK;
}
