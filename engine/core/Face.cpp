// Faces: live views of one face of a mesh builder.
#include "engine/Face.h"

#include "engine/Material.h"
#include "engine/MeshBuilder.h"
#include "engine/Texture.h"
#include "engine/core/MeshOps.h"

IDirect3DRMFace::IDirect3DRMFace(IDirect3DRMMeshBuilder* builder, DWORD index)
    : builderRef_(builder), builder_(builder), index_(index) {}

IDirect3DRMFace::~IDirect3DRMFace() {
    // Telling the builder to forget this face keeps it from holding a pointer to a destroyed face.
    if (builder_) builder_->ForgetFace(this);
}

bool IDirect3DRMFace::OnUnreferenced() {
    // Returns false when there is no builder, when the builder is being destroyed, or when the
    // face carries no state of its own. Otherwise the face stays alive under its builder and true
    // is returned.
    if (!builder_ || builder_->dying_ || !CarriesState()) return false;
    // Stay with the builder, which now owns this object. Dropping our hold on
    // the builder comes last: it may destroy the builder, and with it us.
    RefPtr<IDirect3DRMMeshBuilder> hold = std::move(builderRef_);
    return true;
}

void IDirect3DRMFace::OnRevived() {
    // Referenced again (from the builder or by name): hold the builder again.
    if (builder_) builderRef_.Assign(builder_);
}

HRESULT IDirect3DRMFace::Clone(IDirect3DRMObject** out) {
    if (out) *out = nullptr;
    return D3DRMERR_NOTDONEYET;
}

namespace {

// The builder's data when the face still exists in it with sound indices,
// else null.
const MeshData* Valid(IDirect3DRMMeshBuilder* builder, DWORD index) {
    // Every accessor goes through this check. A face whose builder is gone, or whose index no
    // longer names a valid face, therefore reports BADOBJECT, 0 or -1 instead of reading out of
    // range.
    if (!builder) return nullptr;
    const MeshData& d = builder->Data();
    return meshops::FaceValid(d, index) ? &d : nullptr;
}

}  // namespace

int IDirect3DRMFace::GetVertexCount() {
    const MeshData* d = Valid(builder_, index_);
    return d ? static_cast<int>(d->FaceVertexCount(index_)) : 0;
}

HRESULT IDirect3DRMFace::GetVertex(DWORD which, D3DVECTOR* position, D3DVECTOR* normal) {
    const MeshData* d = Valid(builder_, index_);
    if (!d) return D3DRMERR_BADOBJECT;
    if (which >= d->FaceVertexCount(index_)) return D3DRMERR_BADVALUE;
    // A face's corners are stored one after another from faceStart. With faceStart[index_] = 6 and
    // which = 2, the corner is 8 and the position is positions[cornerVertex[8]].
    const std::uint32_t c = d->faceStart[index_] + which;
    if (position) *position = d->positions[d->cornerVertex[c]];
    if (normal) {
        // Corner normals are optional: a short cornerNormal table, or an index past the normals,
        // gives a zero normal.
        const std::uint32_t n = c < d->cornerNormal.size() ? d->cornerNormal[c] : MeshData::kNoIndex;
        *normal = n < d->normals.size() ? d->normals[n] : D3DVECTOR{};
    }
    return D3DRM_OK;
}

int IDirect3DRMFace::GetVertexIndex(DWORD which) {
    const MeshData* d = Valid(builder_, index_);
    if (!d || which >= d->FaceVertexCount(index_)) return -1;
    return static_cast<int>(d->cornerVertex[d->faceStart[index_] + which]);
}

HRESULT IDirect3DRMFace::GetVertices(DWORD* count, D3DVECTOR* positions, D3DVECTOR* normals) {
    if (!count) return D3DRMERR_BADVALUE;
    const MeshData* d = Valid(builder_, index_);
    if (!d) return D3DRMERR_BADOBJECT;
    const DWORD n = d->FaceVertexCount(index_);
    // With no output arrays only the count is returned. A four-vertex face given an array and
    // *count 3 gets BADVALUE with *count set to 4.
    if ((positions || normals) && *count < n) {
        *count = n;
        return D3DRMERR_BADVALUE;
    }
    *count = n;
    for (DWORD i = 0; i < n && (positions || normals); ++i) {
        HRESULT hr = GetVertex(i, positions ? positions + i : nullptr, normals ? normals + i : nullptr);
        if (FAILED(hr)) return hr;
    }
    return D3DRM_OK;
}

HRESULT IDirect3DRMFace::GetNormal(D3DVECTOR* out) {
    if (!out) return D3DRMERR_BADVALUE;
    const MeshData* d = Valid(builder_, index_);
    if (!d) return D3DRMERR_BADOBJECT;
    D3DVECTOR n = meshops::FaceNormal(*d, index_);
    // A degenerate face whose normal cannot be normalized reports the zero vector.
    if (!qmath::Normalize(&n)) n = D3DVECTOR{};
    *out = n;
    return D3DRM_OK;
}

HRESULT IDirect3DRMFace::SetColor(D3DCOLOR color) {
    if (!Valid(builder_, index_)) return D3DRMERR_BADOBJECT;
    MeshData& d = builder_->MutableData();
    // The per-face tables can be shorter than the face list (GetColor falls back to
    // kDefaultFaceColor past the end). The data is therefore normalized before this face's slot is
    // written, and Changed is called on the builder after the write.
    meshops::Normalize(d);
    d.faceColor[index_] = color;
    builder_->Changed();
    return D3DRM_OK;
}

HRESULT IDirect3DRMFace::SetColorRGB(D3DVALUE r, D3DVALUE g, D3DVALUE b) {
    return SetColor(D3DRMCreateColorRGB(r, g, b));
}

D3DCOLOR IDirect3DRMFace::GetColor() {
    const MeshData* d = Valid(builder_, index_);
    if (!d) return 0;
    // Returns 0 for a face that no longer exists, and kDefaultFaceColor when the colour table does
    // not reach this face.
    return index_ < d->faceColor.size() ? d->faceColor[index_] : meshops::kDefaultFaceColor;
}

HRESULT IDirect3DRMFace::SetMaterial(IDirect3DRMMaterial* material) {
    if (!Valid(builder_, index_)) return D3DRMERR_BADOBJECT;
    MeshData& d = builder_->MutableData();
    meshops::Normalize(d);
    // The face stores an index into the builder's material table, found by TableIndex, rather than
    // the material itself.
    d.faceMaterial[index_] = meshops::TableIndex(d.materials, material);
    builder_->Changed();
    return D3DRM_OK;
}

HRESULT IDirect3DRMFace::GetMaterial(IDirect3DRMMaterial** out) {
    if (!out) return D3DRMERR_BADVALUE;
    *out = nullptr;
    const MeshData* d = Valid(builder_, index_);
    if (!d) return D3DRMERR_BADOBJECT;
    // When this face has no slot, or its index runs past the table, null is handed out.
    const std::uint32_t i = index_ < d->faceMaterial.size() ? d->faceMaterial[index_] : MeshData::kNoIndex;
    return HandOut(i < d->materials.size() ? d->materials[i].Get() : nullptr, out);
}

HRESULT IDirect3DRMFace::SetTexture(IDirect3DRMTexture* texture) {
    if (!Valid(builder_, index_)) return D3DRMERR_BADOBJECT;
    MeshData& d = builder_->MutableData();
    meshops::Normalize(d);
    d.faceTexture[index_] = meshops::TableIndex(d.textures, texture);
    builder_->Changed();
    return D3DRM_OK;
}

HRESULT IDirect3DRMFace::GetTexture(IDirect3DRMTexture** out) {
    if (!out) return D3DRMERR_BADVALUE;
    *out = nullptr;
    const MeshData* d = Valid(builder_, index_);
    if (!d) return D3DRMERR_BADOBJECT;
    const std::uint32_t i = index_ < d->faceTexture.size() ? d->faceTexture[index_] : MeshData::kNoIndex;
    return HandOut(i < d->textures.size() ? d->textures[i].Get() : nullptr, out);
}

HRESULT IDirect3DRMFace::SetTextureCoordinates(DWORD which, D3DVALUE u, D3DVALUE v) {
    // Texture coordinates belong to the builder's vertex, so this changes every face that shares
    // it. A gone face or a bad corner gives -1 here, and so BADVALUE.
    const int vertex = GetVertexIndex(which);
    if (vertex < 0) return D3DRMERR_BADVALUE;
    return builder_->SetTextureCoordinates(static_cast<DWORD>(vertex), u, v);
}

HRESULT IDirect3DRMFace::GetTextureCoordinates(DWORD which, D3DVALUE* u, D3DVALUE* v) {
    const int vertex = GetVertexIndex(which);
    if (vertex < 0) return D3DRMERR_BADVALUE;
    return builder_->GetTextureCoordinates(static_cast<DWORD>(vertex), u, v);
}
