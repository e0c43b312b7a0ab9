// Plain meshes: a fixed copy of a builder's geometry.
#include "engine/Mesh.h"

#include "engine/core/MeshOps.h"
#include "engine/core/Registry.h"

IDirect3DRMMesh::IDirect3DRMMesh(MeshData data)
    : data_(std::move(data)), generation_(registry::NextGeneration()) {}
IDirect3DRMMesh::~IDirect3DRMMesh() = default;

// Clone copies data_ into a new mesh, and the constructor gives that mesh its own generation.
HRESULT IDirect3DRMMesh::Clone(IDirect3DRMObject** out) {
    if (!out) return D3DRMERR_BADVALUE;
    *out = new IDirect3DRMMesh(data_);
    return D3DRM_OK;
}

HRESULT IDirect3DRMMesh::GetBox(D3DRMBOX* out) {
    if (!out) return D3DRMERR_BADVALUE;
    D3DRMBOX box;
    bool any = false;
    // The box comes from one untransformed pass over data_. This file never edits data_ after
    // construction.
    meshops::GrowBox(data_, nullptr, &box, &any);
    *out = box;
    return D3DRM_OK;
}
