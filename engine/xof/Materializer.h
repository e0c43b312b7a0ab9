#pragma once
// Turns an XofDocument into engine objects: frames with their transforms,
// mesh builders (geometry moved in, not copied), materials and textures.
// Objects are named after the file; a reference `{Name}` shares the object
// of that name.
#include <map>
#include <string>
#include <vector>

#include "engine/Frame.h"
#include "engine/Material.h"
#include "engine/MeshBuilder.h"
#include "engine/Texture.h"
#include "engine/xof/XofDocument.h"

class IDirect3DRM;

namespace xof {

struct LoadRequest {
    D3DRMLOADOPTIONS options = 0;
    D3DRMLOADTEXTURECALLBACK callback = nullptr;
    void* callbackArg = nullptr;
    // The X file's own folder, searched for textures after the search path
    // (empty for loads from memory).
    std::string folder;
};

class Materializer {
public:
    Materializer(XofDocument& doc, const LoadRequest& request);
    ~Materializer();

    // The engine object of a document frame (with its subtree) or mesh; made
    // once, shared by every reference. Raise XofFailure when the engine
    // refuses an object.
    RefPtr<IDirect3DRMFrame> Frame(std::uint32_t index);
    RefPtr<IDirect3DRMMeshBuilder> Mesh(std::uint32_t index);
    // Fills `data` with document mesh `index` (its geometry is moved out).
    void FillMeshData(std::uint32_t index, MeshData& data);
    // The mesh a name refers to: a document mesh first, then (with an
    // instancing option) a live builder of that name. Null when none.
    RefPtr<IDirect3DRMMeshBuilder> MeshByName(const std::string& name);

private:
    RefPtr<IDirect3DRMMaterial> Material(int index);
    RefPtr<IDirect3DRMMaterial> MaterialByName(const std::string& name, const float** faceColor);
    // Index of the texture in `textures`, adding it; kNoIndex when it cannot be loaded.
    std::uint32_t Texture(const std::string& name, std::vector<RefPtr<IDirect3DRMTexture>>& textures);
    HRESULT CallTextureCallback(const std::string& name, IDirect3DRMTexture** loaded);
    IDirect3DRMObject* FindLive(const std::string& name);
    void Warn(std::string message);

    XofDocument& doc_;
    LoadRequest request_;
    RefPtr<IDirect3DRM> root_;
    std::vector<RefPtr<IDirect3DRMFrame>> frames_;
    std::vector<RefPtr<IDirect3DRMMeshBuilder>> meshes_;
    std::vector<RefPtr<IDirect3DRMMaterial>> materials_;
    std::map<std::string, RefPtr<IDirect3DRMTexture>> textures_;
    std::map<std::string, bool> textureFailed_;
};

}  // namespace xof
