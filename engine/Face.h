#pragma once
// A face of a mesh builder: a live view of one face of its builder. The
// builder hands out the same face object for the same index while any
// reference to it lives, so faces can be compared by identity. A face keeps
// its builder alive.
//
// Face objects are made on demand. A face object that carries a name,
// application data or destroy callbacks is kept by its builder when its last
// reference goes (it then no longer keeps the builder alive), so the same
// object comes back from GetFace and GetNamedObject, and a pointer to it
// stays valid as long as the builder lives. Such faces are destroyed with the
// builder, their destroy callbacks running after the builder's own.
#include "engine/Object.h"

class IDirect3DRMMaterial;
class IDirect3DRMMeshBuilder;
class IDirect3DRMTexture;

class IDirect3DRMFace : public IDirect3DRMObject {
public:
    IDirect3DRMFace(IDirect3DRMMeshBuilder* builder, DWORD index);
    ~IDirect3DRMFace() override;

    // A detached face is not supported: Clone fails with D3DRMERR_NOTDONEYET.
    HRESULT Clone(IDirect3DRMObject** out) override;
    const char* ClassName() const override { return "Face"; }

    IDirect3DRMMeshBuilder* Builder() const { return builder_; }
    DWORD Index() const { return index_; }

    int GetVertexCount();
    // Position and normal of corner `which` (normal zero when it has none).
    HRESULT GetVertex(DWORD which, D3DVECTOR* position, D3DVECTOR* normal);
    // The builder's vertex index of corner `which`, or -1 when out of range.
    int GetVertexIndex(DWORD which);
    // Count-first, as IDirect3DRMMeshBuilder::GetVertices.
    HRESULT GetVertices(DWORD* count, D3DVECTOR* positions, D3DVECTOR* normals);
    // The face's plane normal (unit length; zero for a degenerate face).
    HRESULT GetNormal(D3DVECTOR* out);

    HRESULT SetColor(D3DCOLOR color);
    HRESULT SetColorRGB(D3DVALUE r, D3DVALUE g, D3DVALUE b);
    D3DCOLOR GetColor();
    HRESULT SetMaterial(IDirect3DRMMaterial* material);
    HRESULT GetMaterial(IDirect3DRMMaterial** out);
    HRESULT SetTexture(IDirect3DRMTexture* texture);
    HRESULT GetTexture(IDirect3DRMTexture** out);
    // Texture coordinates of the builder vertex used by corner `which`.
    HRESULT SetTextureCoordinates(DWORD which, D3DVALUE u, D3DVALUE v);
    HRESULT GetTextureCoordinates(DWORD which, D3DVALUE* u, D3DVALUE* v);

protected:
    bool OnUnreferenced() override;
    void OnRevived() override;

private:
    friend class IDirect3DRMMeshBuilder;

    RefPtr<IDirect3DRMMeshBuilder> builderRef_;
    IDirect3DRMMeshBuilder* builder_;
    DWORD index_;
};
