#pragma once
// A plain mesh: a visual holding a fixed copy of a builder's geometry
// (class name "Mesh"). It does not answer the mesh-builder interface.
#include "engine/MeshData.h"
#include "engine/Object.h"

class IDirect3DRMMesh : public IDirect3DRMVisual {
public:
    explicit IDirect3DRMMesh(MeshData data);
    ~IDirect3DRMMesh() override;

    HRESULT Clone(IDirect3DRMObject** out) override;
    const char* ClassName() const override { return "Mesh"; }

    // Box of the finite vertices (see IDirect3DRMMeshBuilder::GetBox).
    HRESULT GetBox(D3DRMBOX* out);
    int GetGroupCount() { return 1; }
    const MeshData& Data() const { return data_; }
    // Fixed for the mesh's life; unique in the process.
    std::uint64_t Generation() const { return generation_; }

private:
    MeshData data_;
    std::uint64_t generation_ = 0;
};
