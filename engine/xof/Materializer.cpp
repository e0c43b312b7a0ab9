/*
 * Turns a parsed XofDocument into engine objects (frames, mesh builders, materials, textures),
 * building each at most once and caching it by document index or, for textures, by name. Frame
 * recurses through its children, reaching meshes through Mesh or, for references, MeshByName. Mesh
 * fills a new builder through FillMeshData, which moves the geometry arrays out of the document,
 * so each document mesh's data is consumed by its first build. Under the instance-by-reference or
 * instance-by-copying options, named meshes and materials are first sought among live engine
 * objects. Engine refusals throw through Check; skipped problems become warnings.
 */
#include "engine/xof/Materializer.h"

#include <algorithm>
#include <exception>

#include "engine/Direct3DRM.h"
#include "engine/xof/LargeArrays.h"

namespace xof {
namespace {

// Packs RGBA floats into an ARGB word with alpha in the top byte, clamping to [0, 1] and sending
// NaN to 0 through !(v > 0); 0.5 becomes 0.5 * 255 + 0.5 = 128, so 0x80.
D3DCOLOR ColorOf(const float* c) {
    auto k = [](float v) -> std::uint32_t {
        if (!(v > 0)) return 0;
        if (v >= 1) return 255;
        return static_cast<std::uint32_t>(v * 255.0f + 0.5f);
    };
    return (k(c[3]) << 24) | (k(c[0]) << 16) | (k(c[1]) << 8) | k(c[2]);
}

// Successful results pass silently; a failed one goes to CheckEngineCall with a message naming the
// step that was refused.
void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) CheckEngineCall(hr, hr, (std::string("the engine refused to ") + what).c_str());
}

}  // namespace

// The caches start empty but sized to the document's counts, so any valid document index can be
// looked up directly.
Materializer::Materializer(XofDocument& doc, const LoadRequest& request)
    : doc_(doc),
      request_(request),
      frames_(doc.frames.size()),
      meshes_(doc.meshes.size()),
      materials_(doc.materials.size()) {}

Materializer::~Materializer() = default;

void Materializer::Warn(std::string message) {
    // Warnings past the first 200 are dropped.
    if (doc_.warnings.size() < 200) doc_.warnings.push_back(std::move(message));
}

IDirect3DRMObject* Materializer::FindLive(const std::string& name) {
    if (name.empty()) return nullptr;
    // The root is created only on the first named lookup; if that fails, every lookup simply finds
    // nothing.
    if (!root_ && FAILED(Direct3DRMCreate(root_.Put()))) return nullptr;
    IDirect3DRMObject* found = nullptr;
    if (FAILED(root_->GetNamedObject(name.c_str(), &found))) return nullptr;
    return found;  // carries a reference
}

RefPtr<IDirect3DRMFrame> Materializer::Frame(std::uint32_t index) {
    if (frames_[index]) return frames_[index];
    const XofFrame& src = doc_.frames[index];
    auto frame = RefPtr<IDirect3DRMFrame>::Adopt(new IDirect3DRMFrame());
    // Cached before the children are built, so a frame that lists itself as a descendant gets this
    // same frame back instead of recursing without end.
    frames_[index] = frame;
    if (!src.name.empty()) Check(frame->SetName(src.name.c_str()), "name a frame");
    D3DRMMATRIX4D m;
    // The 16 file values fill the 4x4 matrix row by row, and REPLACE makes them the frame's whole
    // transform.
    std::copy(src.matrix, src.matrix + 16, &m[0][0]);
    Check(frame->AddTransform(D3DRMCOMBINE_REPLACE, m), "set a frame transform");
    for (const XofChild& child : src.children) {
        switch (child.kind) {
            case XofChild::Frame:
                Check(frame->AddChild(Frame(child.index).Get()), "add a child frame");
                break;
            case XofChild::Mesh:
                Check(frame->AddVisual(Mesh(child.index).Get()), "add a mesh to a frame");
                break;
            case XofChild::Reference: {
                const std::string& name = doc_.references[child.index];
                if (RefPtr<IDirect3DRMMeshBuilder> mesh = MeshByName(name)) {
                    Check(frame->AddVisual(mesh.Get()), "add a mesh to a frame");
                } else {
                    // An unresolved reference costs only a warning; the frame is still built.
                    Warn("frame " + src.name + ": reference {" + name + "} names no mesh; skipped");
                }
                break;
            }
        }
    }
    return frame;
}

RefPtr<IDirect3DRMMeshBuilder> Materializer::MeshByName(const std::string& name) {
    // The first document mesh with that name wins; an empty name never matches.
    for (std::uint32_t i = 0; i < doc_.meshes.size(); ++i)
        if (doc_.meshes[i].name == name && !name.empty()) return Mesh(i);
    // Live engine objects are consulted only under the instancing options, and a live object that
    // is not a mesh builder counts as not found.
    if (request_.options & (D3DRMLOAD_INSTANCEBYREFERENCE | D3DRMLOAD_INSTANCEBYCOPYING)) {
        auto live = RefPtr<IDirect3DRMObject>::Adopt(FindLive(name));
        if (auto* builder = dynamic_cast<IDirect3DRMMeshBuilder*>(live.Get()))
            return RefPtr<IDirect3DRMMeshBuilder>(builder);
    }
    return nullptr;
}

RefPtr<IDirect3DRMMeshBuilder> Materializer::Mesh(std::uint32_t index) {
    if (meshes_[index]) return meshes_[index];
    const std::string name = doc_.meshes[index].name;
    if (!name.empty() && (request_.options & (D3DRMLOAD_INSTANCEBYREFERENCE | D3DRMLOAD_INSTANCEBYCOPYING))) {
        auto live = RefPtr<IDirect3DRMObject>::Adopt(FindLive(name));
        if (auto* builder = dynamic_cast<IDirect3DRMMeshBuilder*>(live.Get())) {
            // By reference shares the live builder itself; by copying clones it and gives the
            // clone the document name.
            if (request_.options & D3DRMLOAD_INSTANCEBYREFERENCE) {
                meshes_[index] = RefPtr<IDirect3DRMMeshBuilder>(builder);
            } else {
                IDirect3DRMObject* copy = nullptr;
                Check(builder->Clone(&copy), "copy a mesh builder");
                auto cloned = RefPtr<IDirect3DRMObject>::Adopt(copy);
                auto* copied = dynamic_cast<IDirect3DRMMeshBuilder*>(cloned.Get());
                if (!copied) Fail(D3DRMERR_BADOBJECT, "a copied mesh builder is not a mesh builder");
                Check(copied->SetName(name.c_str()), "name a mesh builder");
                meshes_[index] = RefPtr<IDirect3DRMMeshBuilder>(copied);
            }
            return meshes_[index];
        }
    }
    // Reached when instancing is off, the mesh is unnamed, or no live mesh builder has that name.
    auto builder = RefPtr<IDirect3DRMMeshBuilder>::Adopt(new IDirect3DRMMeshBuilder());
    FillMeshData(index, builder->MutableData());
    builder->Changed();
    if (!name.empty()) Check(builder->SetName(name.c_str()), "name a mesh builder");
    meshes_[index] = builder;
    return builder;
}

void Materializer::FillMeshData(std::uint32_t index, MeshData& data) {
    XofMesh& src = doc_.meshes[index];
    MeshData& g = src.geometry;
    // Counted before the moves below, while g still holds its arrays.
    const std::uint32_t faces = g.FaceCount();
    data.positions = std::move(g.positions);
    data.texcoords = std::move(g.texcoords);
    data.vertexColors = std::move(g.vertexColors);
    data.normals = std::move(g.normals);
    data.faceStart = std::move(g.faceStart);
    data.cornerVertex = std::move(g.cornerVertex);
    data.cornerNormal = std::move(g.cornerNormal);
    data.materials.clear();
    data.textures.clear();
    // Vertex colours, when present, decide the colour source over face colours.
    data.colorSource = data.vertexColors.empty() ? D3DRMCOLOR_FROMFACE : D3DRMCOLOR_FROMVERTEX;

    // With no material list, every face is white with no material and no texture.
    if (g.faceMaterial.empty()) {
        ResizeLarge(data.faceColor, faces);
        ResizeLarge(data.faceMaterial, faces);
        ResizeLarge(data.faceTexture, faces);
        std::fill(data.faceColor.begin(), data.faceColor.end(), 0xFFFFFFFFu);
        std::fill(data.faceMaterial.begin(), data.faceMaterial.end(), MeshData::kNoIndex);
        std::fill(data.faceTexture.begin(), data.faceTexture.end(), MeshData::kNoIndex);
        return;
    }
    // One engine material per list entry; face colour and texture follow it.
    std::vector<D3DCOLOR> slotColor;
    std::vector<std::uint32_t> slotTexture;
    for (const XofMaterialSlot& slot : src.materials) {
        RefPtr<IDirect3DRMMaterial> material;
        const float* faceColor = nullptr;
        const XofMaterial* fileMaterial = nullptr;
        // A non-negative slot indexes the document's materials; a negative one is resolved by its
        // reference name.
        if (slot.material >= 0) {
            material = Material(slot.material);
            fileMaterial = &doc_.materials[static_cast<std::size_t>(slot.material)];
        } else {
            material = MaterialByName(slot.reference, &faceColor);
            // The first document material with that name supplies the face colour and texture; a
            // reference resolved only to a live material has neither, so it gets white and no
            // texture.
            for (const XofMaterial& m : doc_.materials)
                if (m.name == slot.reference) {
                    fileMaterial = &m;
                    break;
                }
            if (!material) {
                Warn("mesh " + src.name + ": material {" + slot.reference + "} not found; a default one is used");
                // An unresolved reference still fills its slot, so the face indices into the slot
                // list stay aligned.
                material = RefPtr<IDirect3DRMMaterial>::Adopt(new IDirect3DRMMaterial(0));
            }
        }
        data.materials.push_back(material);
        static const float kWhite[4] = {1, 1, 1, 1};
        slotColor.push_back(ColorOf(fileMaterial ? fileMaterial->faceColor : kWhite));
        slotTexture.push_back(fileMaterial && fileMaterial->hasTexture
                                  ? Texture(fileMaterial->texture, data.textures)
                                  : MeshData::kNoIndex);
    }
    data.faceMaterial = std::move(g.faceMaterial);
    ResizeLarge(data.faceColor, faces);
    ResizeLarge(data.faceTexture, faces);
    // Each face copies its slot's colour and texture; a face with faceMaterial 1 takes
    // slotColor[1] and slotTexture[1], so every entry must be below the number of slots.
    for (std::uint32_t f = 0; f < faces; ++f) {
        const std::uint32_t m = data.faceMaterial[f];
        data.faceColor[f] = slotColor[m];
        data.faceTexture[f] = slotTexture[m];
    }
}

RefPtr<IDirect3DRMMaterial> Materializer::Material(int index) {
    auto& slot = materials_[static_cast<std::size_t>(index)];
    if (slot) return slot;
    const XofMaterial& src = doc_.materials[static_cast<std::size_t>(index)];
    // Only by reference shares a live material; by copying falls through and builds a fresh one
    // from the file's values.
    if (!src.name.empty() && (request_.options & (D3DRMLOAD_INSTANCEBYREFERENCE | D3DRMLOAD_INSTANCEBYCOPYING))) {
        auto live = RefPtr<IDirect3DRMObject>::Adopt(FindLive(src.name));
        if (auto* material = dynamic_cast<IDirect3DRMMaterial*>(live.Get())) {
            if (request_.options & D3DRMLOAD_INSTANCEBYREFERENCE) {
                slot = RefPtr<IDirect3DRMMaterial>(material);
                return slot;
            }
        }
    }
    auto material = RefPtr<IDirect3DRMMaterial>::Adopt(new IDirect3DRMMaterial(src.power));
    material->SetSpecular(src.specular[0], src.specular[1], src.specular[2]);
    material->SetEmissive(src.emissive[0], src.emissive[1], src.emissive[2]);
    if (!src.name.empty()) Check(material->SetName(src.name.c_str()), "name a material");
    slot = material;
    return material;
}

// Looks in the document first and only then among live objects, whatever the load options;
// *faceColor is set only on a document match.
RefPtr<IDirect3DRMMaterial> Materializer::MaterialByName(const std::string& name, const float** faceColor) {
    for (std::size_t i = 0; i < doc_.materials.size(); ++i)
        if (doc_.materials[i].name == name && !name.empty()) {
            *faceColor = doc_.materials[i].faceColor;
            return Material(static_cast<int>(i));
        }
    auto live = RefPtr<IDirect3DRMObject>::Adopt(FindLive(name));
    if (auto* material = dynamic_cast<IDirect3DRMMaterial*>(live.Get()))
        return RefPtr<IDirect3DRMMaterial>(material);
    return nullptr;
}

// The callback is user code: an exception from it is not let through the
// engine. Out of memory fails the load as any allocation failure does;
// anything else counts as the callback failing for this texture.
HRESULT Materializer::CallTextureCallback(const std::string& name, IDirect3DRMTexture** loaded) {
    // The callback gets a writable, nul-terminated copy of the name rather than the string's own
    // storage.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    try {
        return request_.callback(buffer.data(), request_.callbackArg, loaded);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        Warn("texture callback for \"" + name + "\" threw: " + e.what());
    } catch (...) {
        Warn("texture callback for \"" + name + "\" threw");
    }
    // Any exception other than out of memory is treated like a texture that was not found.
    return D3DRMERR_FILENOTFOUND;
}

// Each name is loaded at most once per load: successes are cached in textures_ and failures in
// textureFailed_, so a failed name warns once. The result is an index into this mesh's own texture
// list, with the same texture reused rather than added twice, or kNoIndex when none could be
// loaded.
std::uint32_t Materializer::Texture(const std::string& name, std::vector<RefPtr<IDirect3DRMTexture>>& textures) {
    RefPtr<IDirect3DRMTexture> texture;
    auto known = textures_.find(name);
    if (known != textures_.end()) {
        texture = known->second;
    } else if (!textureFailed_.count(name)) {
        IDirect3DRMTexture* loaded = nullptr;
        HRESULT hr;
        if (request_.callback) {
            hr = CallTextureCallback(name, &loaded);
        } else {
            hr = IDirect3DRM::LoadTextureFrom(name.c_str(),
                                              request_.folder.empty() ? nullptr : request_.folder.c_str(),
                                              &loaded);
        }
        if (SUCCEEDED(hr) && loaded) {
            texture = RefPtr<IDirect3DRMTexture>::Adopt(loaded);
            textures_[name] = texture;
        } else {
            // A texture handed back along with a failure result is released rather than kept.
            if (loaded) loaded->Release();
            textureFailed_[name] = true;
            Warn("texture \"" + name + "\" could not be loaded; its faces stay untextured");
        }
    }
    if (!texture) return MeshData::kNoIndex;
    for (std::uint32_t i = 0; i < textures.size(); ++i)
        if (textures[i] == texture) return i;
    textures.push_back(texture);
    return static_cast<std::uint32_t>(textures.size() - 1);
}

}  // namespace xof
