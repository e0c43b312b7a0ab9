// Mesh builders: editable geometry.
#include "engine/MeshBuilder.h"

#include <algorithm>
#include <cmath>

#include "engine/Face.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/Texture.h"
#include "engine/core/Guard.h"
#include "engine/core/MeshOps.h"
#include "engine/core/SceneWalk.h"
#include "engine/core/Registry.h"

using qmath::Mat4;

// The generation is drawn once here. Changed draws a new one after each edit.
IDirect3DRMMeshBuilder::IDirect3DRMMeshBuilder() : generation_(registry::NextGeneration()) {}

// Removes this builder from every source's dependents_. Otherwise those sources would later call
// Materialize on a destroyed builder.
IDirect3DRMMeshBuilder::~IDirect3DRMMeshBuilder() { DropPending(); }

void IDirect3DRMMeshBuilder::OnFinalRelease() {
    IDirect3DRMObject::OnFinalRelease();
    // Faces die with their builder. Every face still here is one kept for
    // what it carries (a referenced face would hold this builder).
    dying_ = true;
    // Each entry is erased before DestroyDormant runs, so the loop never keeps an iterator across
    // a face's teardown. It repeats until the map is empty.
    while (!liveFaces_.empty()) {
        IDirect3DRMFace* face = liveFaces_.begin()->second;
        liveFaces_.erase(liveFaces_.begin());
        face->DestroyDormant();
    }
}

// Data() first folds in any pending parts, so the copy owns complete geometry and has no sources
// or dependents of its own.
HRESULT IDirect3DRMMeshBuilder::Clone(IDirect3DRMObject** out) {
    if (!out) return D3DRMERR_BADVALUE;
    auto* copy = new IDirect3DRMMeshBuilder;
    copy->data_ = Data();
    *out = copy;
    return D3DRM_OK;
}

// This is const, yet it may append pending parts into data_. As a result, every read path sees the
// full geometry, including parts added by AddFrame.
const MeshData& IDirect3DRMMeshBuilder::Data() const {
    if (!pending_.empty()) Materialize();
    return data_;
}

// The order is needed: dependents copy the old geometry first, then pending parts are folded in,
// and then the generation moves on. All of this happens before the caller edits through the
// returned reference.
MeshData& IDirect3DRMMeshBuilder::MutableData() {
    AboutToChange();
    if (!pending_.empty()) Materialize();
    // A new generation even if a caller skips Changed(): caches (the box,
    // the renderer's) must never keep what the caller is about to edit.
    ownBox_.generation = 0;
    Changed();
    return data_;
}

// dependents_ is emptied before each dependent runs Materialize. That way each dependent's
// DropPending, which searches this list, finds nothing to erase while the loop walks the local
// copy.
void IDirect3DRMMeshBuilder::AboutToChange() {
    if (dependents_.empty()) return;
    // Each dependent copies our current geometry and forgets us.
    std::vector<IDirect3DRMMeshBuilder*> waiting;
    waiting.swap(dependents_);
    for (IDirect3DRMMeshBuilder* d : waiting) d->Materialize();
}

// Each builder source has this builder removed from its dependents_. Mesh sources fail the cast
// and are skipped. The parts are discarded afterwards.
void IDirect3DRMMeshBuilder::DropPending() const {
    for (const PendingPart& part : pending_) {
        auto* b = dynamic_cast<IDirect3DRMMeshBuilder*>(part.source.Get());
        if (!b) continue;
        auto& deps = b->dependents_;
        // AddFrame never registers a builder twice, so at most one entry per source is erased.
        // Later parts from the same source find nothing.
        auto it = std::find(deps.begin(), deps.end(), this);
        if (it != deps.end()) deps.erase(it);
    }
    pending_.clear();
}

void IDirect3DRMMeshBuilder::Materialize() const {
    if (pending_.empty()) return;
    ownBox_.generation = 0;  // data_ gains the parts
    // Sources never have pending parts of their own (AddFrame copies them
    // in first, and a source about to gain some makes us copy it first), so
    // their data_ is complete.
    // Reserve once: these arrays run to millions and would otherwise grow
    // by copying for every part.
    std::size_t verts = data_.positions.size(), corners = data_.cornerVertex.size();
    std::size_t faces = data_.FaceCount(), normals = data_.normals.size();
    // Corner normals are reserved if either side has them, because Append then fills them for
    // every corner.
    bool cornerNormals = !data_.cornerNormal.empty();
    for (const PendingPart& part : pending_) {
        verts += part.data->positions.size();
        corners += part.data->cornerVertex.size();
        faces += part.data->FaceCount();
        normals += part.data->normals.size();
        cornerNormals = cornerNormals || !part.data->cornerNormal.empty();
    }
    data_.positions.reserve(verts);
    data_.normals.reserve(normals);
    data_.cornerVertex.reserve(corners);
    if (cornerNormals) data_.cornerNormal.reserve(corners);
    // faceStart holds one more entry than there are faces: a leading 0 plus one end offset per
    // face.
    data_.faceStart.reserve(faces + 1);
    data_.faceColor.reserve(faces);
    data_.faceMaterial.reserve(faces);
    data_.faceTexture.reserve(faces);
    for (const PendingPart& part : pending_) {
        // An untransformed part is appended with no matrix, so its positions and normals are
        // copied unchanged.
        const Mat4 m = Mat4::From(part.matrix);
        meshops::Append(data_, *part.data, part.transformed ? &m : nullptr);
    }
    // Parts are dropped only after every append. This also removes the builder from the sources'
    // dependents_.
    DropPending();
}

// Each edit calls this after changing data_, so the cached box and other caches keyed by
// generation see a new value.
void IDirect3DRMMeshBuilder::Changed() { generation_ = registry::NextGeneration(); }

// The entry is erased only if it maps to this very face; an index held by a different face is left
// alone.
void IDirect3DRMMeshBuilder::ForgetFace(IDirect3DRMFace* face) {
    auto it = liveFaces_.find(face->Index());
    if (it != liveFaces_.end() && it->second == face) liveFaces_.erase(it);
}

// ---- whole-builder edits ---------------------------------------------------

HRESULT IDirect3DRMMeshBuilder::Scale(D3DVALUE sx, D3DVALUE sy, D3DVALUE sz) {
    // MutableData has already folded in pending parts, so the scale also covers geometry added
    // through AddFrame.
    MeshData& d = MutableData();
    for (D3DVECTOR& p : d.positions) p = D3DVECTOR{p.x * sx, p.y * sy, p.z * sz};
    // Normals follow the inverse scale; a zero factor flattens the mesh and
    // leaves them as they were.
    if (sx != 0 && sy != 0 && sz != 0) {
        // Example: Scale(2, 1, 1) passes Scaling(0.5, 1, 1). A normal (1, 1, 0) becomes (0.5, 1,
        // 0) and is then renormalized, tilting away from the stretched axis.
        const Mat4 inv = qmath::Scaling(1 / sx, 1 / sy, 1 / sz);
        for (D3DVECTOR& n : d.normals) n = qmath::TransformNormal(n, inv);
    }
    // Called again after the edit, so the final generation postdates every write above.
    Changed();
    return D3DRM_OK;
}

HRESULT IDirect3DRMMeshBuilder::Translate(D3DVALUE tx, D3DVALUE ty, D3DVALUE tz) {
    MeshData& d = MutableData();
    for (D3DVECTOR& p : d.positions) p = D3DVECTOR{p.x + tx, p.y + ty, p.z + tz};
    Changed();
    return D3DRM_OK;
}

HRESULT IDirect3DRMMeshBuilder::SetColorSource(D3DRMCOLORSOURCE source) {
    // Any other source fails before MutableData runs, so dependents are not forced to copy.
    if (source != D3DRMCOLOR_FROMFACE && source != D3DRMCOLOR_FROMVERTEX) return D3DRMERR_BADVALUE;
    MutableData().colorSource = source;
    Changed();
    return D3DRM_OK;
}

// Reading through Data() folds pending parts in first.
D3DRMCOLORSOURCE IDirect3DRMMeshBuilder::GetColorSource() { return Data().colorSource; }

HRESULT IDirect3DRMMeshBuilder::GetBox(D3DRMBOX* out) {
    if (!out) return D3DRMERR_BADVALUE;
    // Walks the pending parts in place: no copy for a box.
    D3DRMBOX box;
    bool any = false;
    // With nothing pending, the cached box of data_ is used. Otherwise data_ is scanned directly
    // and the cache is left alone.
    if (pending_.empty()) GrowByOwnBox(&box, &any);
    else meshops::GrowBox(data_, nullptr, &box, &any);
    for (const PendingPart& part : pending_) {
        // An untransformed part of a settled builder: its kept box.
        auto* source = dynamic_cast<const IDirect3DRMMeshBuilder*>(part.source.Get());
        // The shortcut is valid only when the part points at the source's own data_ and that
        // source has nothing pending. Only then does its cached box cover exactly the part's
        // geometry.
        if (!part.transformed && source && part.data == &source->data_ && source->pending_.empty()) {
            source->GrowByOwnBox(&box, &any);
            continue;
        }
        const Mat4 m = Mat4::From(part.matrix);
        // Mesh parts and transformed parts are scanned point by point, using the matrix when there
        // is one.
        meshops::GrowBox(*part.data, part.transformed ? &m : nullptr, &box, &any);
    }
    *out = box;
    return D3DRM_OK;
}

// Recomputes the cache when the generation has moved, then merges it into box. A cache with no
// finite points leaves box and any unchanged.
void IDirect3DRMMeshBuilder::GrowByOwnBox(D3DRMBOX* box, bool* any) const {
    if (ownBox_.generation != generation_) {
        ownBox_.box = {};
        ownBox_.any = false;
        meshops::GrowBox(data_, nullptr, &ownBox_.box, &ownBox_.any);
        ownBox_.generation = generation_;
    }
    if (!ownBox_.any) return;
    const D3DRMBOX& own = ownBox_.box;
    // The first contribution replaces box outright, since its earlier contents are not yet bounds.
    if (!*any) {
        *box = own;
        *any = true;
        return;
    }
    box->min = {std::min(box->min.x, own.min.x), std::min(box->min.y, own.min.y),
                std::min(box->min.z, own.min.z)};
    box->max = {std::max(box->max.x, own.max.x), std::max(box->max.y, own.max.y),
                std::max(box->max.z, own.max.z)};
}

HRESULT IDirect3DRMMeshBuilder::GenerateNormals() {
    MeshData& d = MutableData();
    // Fails before any normal is written if any corner refers to a missing vertex or normal.
    if (!meshops::Valid(d)) return D3DRMERR_BADOBJECT;
    // One normal per vertex: the sum of the area-weighted plane normals of the
    // faces using it, normalized; every corner uses its vertex's normal.
    std::vector<D3DVECTOR> sums(d.positions.size());
    const std::uint32_t faces = d.FaceCount();
    for (std::uint32_t f = 0; f < faces; ++f) {
        // FaceNormal's length grows with face area, so larger faces weigh more. A unit square adds
        // twice the weight of a triangle of half its area.
        const D3DVECTOR n = meshops::FaceNormal(d, f);
        for (std::uint32_t c = d.faceStart[f]; c < d.faceStart[f + 1]; ++c)
            sums[d.cornerVertex[c]] = qmath::Add(sums[d.cornerVertex[c]], n);
    }
    for (D3DVECTOR& n : sums)
        if (!qmath::Normalize(&n)) n = D3DVECTOR{0, 0, 0};
    // The old normals are replaced wholesale. Normal i now belongs to vertex i, so each corner's
    // normal index equals its vertex index.
    d.normals = std::move(sums);
    d.cornerNormal.assign(d.cornerVertex.begin(), d.cornerVertex.end());
    Changed();
    return D3DRM_OK;
}

HRESULT IDirect3DRMMeshBuilder::SetColor(D3DCOLOR color) {
    MeshData& d = MutableData();
    // Sets both the face and vertex colours, so either colour source yields this colour.
    d.faceColor.assign(d.FaceCount(), color);
    d.vertexColors.assign(d.positions.size(), color);
    Changed();
    return D3DRM_OK;
}

HRESULT IDirect3DRMMeshBuilder::SetColorRGB(D3DVALUE r, D3DVALUE g, D3DVALUE b) {
    return SetColor(D3DRMCreateColorRGB(r, g, b));
}

HRESULT IDirect3DRMMeshBuilder::SetTexture(IDirect3DRMTexture* texture) {
    MeshData& d = MutableData();
    // Clearing the table drops every earlier texture. All faces then take the index TableIndex
    // gives for this one.
    d.textures.clear();
    const std::uint32_t index = meshops::TableIndex(d.textures, texture);
    d.faceTexture.assign(d.FaceCount(), index);
    Changed();
    return D3DRM_OK;
}

HRESULT IDirect3DRMMeshBuilder::SetMaterial(IDirect3DRMMaterial* material) {
    MeshData& d = MutableData();
    // Works like SetTexture: the material table is emptied and every face takes the new material's
    // index.
    d.materials.clear();
    const std::uint32_t index = meshops::TableIndex(d.materials, material);
    d.faceMaterial.assign(d.FaceCount(), index);
    Changed();
    return D3DRM_OK;
}

// ---- merging ---------------------------------------------------------------

HRESULT IDirect3DRMMeshBuilder::AddMeshBuilder(IDirect3DRMMeshBuilder* other) {
    if (!other) return D3DRMERR_BADVALUE;
    // Validation goes through Data(), which also folds in the other builder's pending parts.
    if (!meshops::Valid(other->Data())) return D3DRMERR_BADOBJECT;
    // Adding a builder to itself appends a snapshot. Otherwise Append would read data_ while
    // MutableData's result is growing it.
    if (other == this) {
        const MeshData copy = Data();
        meshops::Append(MutableData(), copy, nullptr);
    } else {
        meshops::Append(MutableData(), other->Data(), nullptr);
    }
    Changed();
    return D3DRM_OK;
}

HRESULT IDirect3DRMMeshBuilder::AddFrame(IDirect3DRMFrame* frame) {
    if (!frame) return D3DRMERR_BADVALUE;
    // builder is set only for builder visuals. m is the identity for visuals held directly by
    // frame.
    struct Part {
        IDirect3DRMVisual* visual;
        IDirect3DRMMeshBuilder* builder;  // null for a mesh
        bool transformed;
        Mat4 m;
    };
    std::vector<Part> parts;
    bool self = false;
    // Every builder and mesh the frame shows, with its matrix into the
    // frame's coordinates (none for the frame's own visuals).
    struct Collect {
        IDirect3DRMMeshBuilder* self;
        IDirect3DRMFrame* root;
        std::vector<Part>& parts;
        bool& selfSeen;
        void EnterFrame(IDirect3DRMFrame*, const Mat4&) {}
        void LeaveFrame(IDirect3DRMFrame*) {}
        // Only builders and meshes are collected; every other visual is ignored.
        void Visual(IDirect3DRMVisual* visual, IDirect3DRMFrame* holder, const Mat4& m) {
            auto* b = dynamic_cast<IDirect3DRMMeshBuilder*>(visual);
            if (!b && !dynamic_cast<IDirect3DRMMesh*>(visual)) return;
            if (b == self) selfSeen = true;
            // Visuals held directly by frame keep their own coordinates. Visuals on deeper frames
            // carry the walk's matrix.
            const bool transformed = holder != root;
            parts.push_back(Part{visual, b, transformed, transformed ? m : Mat4{}});
        }
    } collect{this, frame, parts, self};
    // The walk starts from the identity at frame.
    scene::SceneWalk().Run(frame, Mat4{}, collect);

    // Our dependents copy our geometry before either branch below can change it.
    AboutToChange();
    // Deferring is impossible here: a pending part would point at our own data_, which would be
    // appended to while being read.
    if (self) {
        // This builder is one of the sources: copy everything now, reading
        // our own geometry as it was before the call.
        const MeshData before = Data();
        MeshData& d = MutableData();
        for (const Part& p : parts) {
            const MeshData& src = p.builder == this ? before
                                  : p.builder     ? p.builder->Data()
                                                  : static_cast<IDirect3DRMMesh*>(p.visual)->Data();
            // Sources with a broken layout are skipped rather than failing the whole call.
            if (meshops::Layout(src)) meshops::Append(d, src, p.transformed ? &p.m : nullptr);
        }
        Changed();
        return D3DRM_OK;
    }
    // Other sources are recorded by pointer, not copied. Data() here settles a source builder's
    // own pending parts, which keeps the rule that sources have none.
    for (const Part& p : parts) {
        const MeshData* src = p.builder ? &p.builder->Data()
                                        : &static_cast<IDirect3DRMMesh*>(p.visual)->Data();
        if (!meshops::Layout(*src)) continue;  // broken data is skipped
        // src points into the visual, and the part holds the visual through a RefPtr.
        PendingPart part{RefPtr<IDirect3DRMVisual>(p.visual), src, {}, p.transformed};
        p.m.CopyTo(part.matrix);
        if (p.builder) {
            auto& deps = p.builder->dependents_;
            // Registering lets the source make us copy before it changes. A source that appears
            // several times is still listed once.
            if (std::find(deps.begin(), deps.end(), this) == deps.end()) deps.push_back(this);
        }
        pending_.push_back(std::move(part));
    }
    // Changed runs even though data_ is untouched, because the builder's visible geometry grew by
    // the pending parts.
    Changed();
    return D3DRM_OK;
}

// ---- building --------------------------------------------------------------

int IDirect3DRMMeshBuilder::AddVertex(D3DVALUE x, D3DVALUE y, D3DVALUE z) {
    MeshData& d = MutableData();
    d.positions.push_back(D3DVECTOR{x, y, z});
    // Optional per-vertex arrays, once present, grow in step and stay one entry per vertex. The
    // new vertex gets a default texture coordinate and the default colour.
    if (!d.texcoords.empty()) d.texcoords.emplace_back();
    if (!d.vertexColors.empty()) d.vertexColors.push_back(meshops::kDefaultFaceColor);
    Changed();
    // Returns the new vertex's index; for example, the fourth vertex returns 3.
    return static_cast<int>(d.positions.size() - 1);
}

// Returns the new normal's index, for use in the normals array of AddFaceIndices.
int IDirect3DRMMeshBuilder::AddNormal(D3DVALUE x, D3DVALUE y, D3DVALUE z) {
    MeshData& d = MutableData();
    d.normals.push_back(D3DVECTOR{x, y, z});
    Changed();
    return static_cast<int>(d.normals.size() - 1);
}

HRESULT IDirect3DRMMeshBuilder::AddFaceIndices(DWORD count, const DWORD* vertices,
                                               const DWORD* normals, IDirect3DRMFace** out) {
    // out is cleared first, so every failure leaves it null.
    if (out) *out = nullptr;
    if (count < 3 || !vertices) return D3DRMERR_BADVALUE;
    MeshData& d = MutableData();
    // Every index is checked before any corner is written, so a bad index leaves the face list
    // unchanged.
    for (DWORD i = 0; i < count; ++i) {
        if (vertices[i] >= d.positions.size()) return D3DRMERR_BADVALUE;
        if (normals && normals[i] >= d.normals.size()) return D3DRMERR_BADVALUE;
    }
    // Normalize pads the per-face and per-vertex arrays, so the pushes below stay aligned with
    // FaceCount.
    meshops::Normalize(d);
    // The first face creates the leading 0 of faceStart.
    if (d.faceStart.empty()) d.faceStart.push_back(0);
    // Corner normals exist for all corners or none: the first face with
    // normals gives the earlier corners "no normal".
    const bool withNormals = normals || !d.cornerNormal.empty();
    // Example: two triangles without normals (6 corners), then a face with normals. The 6 earlier
    // corners get kNoIndex, and the 3 new corners get their given normals.
    if (withNormals && d.cornerNormal.size() != d.cornerVertex.size())
        d.cornerNormal.assign(d.cornerVertex.size(), MeshData::kNoIndex);
    for (DWORD i = 0; i < count; ++i) {
        d.cornerVertex.push_back(vertices[i]);
        if (withNormals) d.cornerNormal.push_back(normals ? normals[i] : MeshData::kNoIndex);
    }
    // The new end offset equals the corner count, which closes this face.
    d.faceStart.push_back(static_cast<std::uint32_t>(d.cornerVertex.size()));
    d.faceColor.push_back(meshops::kDefaultFaceColor);
    d.faceMaterial.push_back(MeshData::kNoIndex);
    d.faceTexture.push_back(MeshData::kNoIndex);
    Changed();
    // The new face is the last one; GetFace creates or reuses its object.
    if (out) return GetFace(d.FaceCount() - 1, out);
    return D3DRM_OK;
}

// ---- queries ---------------------------------------------------------------

int IDirect3DRMMeshBuilder::GetVertexCount() { return static_cast<int>(Data().positions.size()); }

int IDirect3DRMMeshBuilder::GetFaceCount() { return static_cast<int>(Data().FaceCount()); }

HRESULT IDirect3DRMMeshBuilder::GetFaces(IDirect3DRMFaceArray** out) {
    if (!out) return D3DRMERR_BADVALUE;
    // Faces are made when the caller asks for them; the array keeps the
    // builder alive meanwhile.
    return engine::Guarded([&] {
        RefPtr<IDirect3DRMMeshBuilder> self(this);
        *out = new IDirect3DRMFaceArray(Data().FaceCount(), [self](DWORD i, IDirect3DRMFace** face) {
            return self->GetFace(i, face);
        });
        return D3DRM_OK;
    });
}

HRESULT IDirect3DRMMeshBuilder::GetFace(DWORD index, IDirect3DRMFace** out) {
    if (!out) return D3DRMERR_BADVALUE;
    *out = nullptr;
    // Data() runs first, so faces from pending parts are counted.
    if (index >= Data().FaceCount()) return D3DRMERR_BADVALUE;
    auto it = liveFaces_.find(index);
    // A face still in liveFaces_ is handed out again, so an index never gets a second object while
    // the first lives.
    if (it != liveFaces_.end()) return HandOut(it->second, out);
    return engine::Guarded([&] {
        // liveFaces_ keeps a plain pointer. The caller receives the only reference, through
        // Detach.
        auto face = RefPtr<IDirect3DRMFace>::Adopt(new IDirect3DRMFace(this, index));
        liveFaces_.emplace(index, face.Get());
        *out = face.Detach();
        return D3DRM_OK;
    });
}

// Every buffer is optional. Passing only the counts returns the sizes needed.
HRESULT IDirect3DRMMeshBuilder::GetVertices(DWORD* vertexCount, D3DVECTOR* vertices,
                                            DWORD* normalCount, D3DVECTOR* normals,
                                            DWORD* faceDataSize, DWORD* faceData) {
    const MeshData& d = Data();
    if (!meshops::Valid(d)) return D3DRMERR_BADOBJECT;
    const auto nv = static_cast<DWORD>(d.positions.size());
    const auto nn = static_cast<DWORD>(d.normals.size());
    const std::uint32_t faces = d.FaceCount();
    // Per face, faceData holds one count word, then a vertex and a normal index per corner, plus a
    // closing 0. For example, two triangles need 2 + 6 * 2 + 1 = 15 words.
    const auto nf = static_cast<DWORD>(faces + d.cornerVertex.size() * 2 + 1);
    // A buffer passed without its count fails.
    if ((vertices && !vertexCount) || (normals && !normalCount) || (faceData && !faceDataSize))
        return D3DRMERR_BADVALUE;
    // Check every buffer before writing any.
    if ((vertices && *vertexCount < nv) || (normals && *normalCount < nn) ||
        (faceData && *faceDataSize < nf))
        return D3DRMERR_BADVALUE;
    // The counts are written back as the sizes actually used.
    if (vertexCount) *vertexCount = nv;
    if (normalCount) *normalCount = nn;
    if (faceDataSize) *faceDataSize = nf;
    if (vertices) std::copy(d.positions.begin(), d.positions.end(), vertices);
    if (normals) std::copy(d.normals.begin(), d.normals.end(), normals);
    if (faceData) {
        DWORD* p = faceData;
        for (std::uint32_t f = 0; f < faces; ++f) {
            *p++ = d.FaceVertexCount(f);
            for (std::uint32_t c = d.faceStart[f]; c < d.faceStart[f + 1]; ++c) {
                *p++ = d.cornerVertex[c];
                *p++ = d.cornerNormal.empty() ? MeshData::kNoIndex : d.cornerNormal[c];
            }
        }
        *p = 0;
    }
    return D3DRM_OK;
}

HRESULT IDirect3DRMMeshBuilder::SetVertex(DWORD index, D3DVALUE x, D3DVALUE y, D3DVALUE z) {
    MeshData& d = MutableData();
    if (index >= d.positions.size()) return D3DRMERR_BADVALUE;
    d.positions[index] = D3DVECTOR{x, y, z};
    Changed();
    return D3DRM_OK;
}

HRESULT IDirect3DRMMeshBuilder::GetVertex(DWORD index, D3DVECTOR* out) {
    const MeshData& d = Data();
    if (!out || index >= d.positions.size()) return D3DRMERR_BADVALUE;
    *out = d.positions[index];
    return D3DRM_OK;
}

HRESULT IDirect3DRMMeshBuilder::SetNormal(DWORD index, D3DVALUE x, D3DVALUE y, D3DVALUE z) {
    MeshData& d = MutableData();
    if (index >= d.normals.size()) return D3DRMERR_BADVALUE;
    d.normals[index] = D3DVECTOR{x, y, z};
    Changed();
    return D3DRM_OK;
}

HRESULT IDirect3DRMMeshBuilder::SetTextureCoordinates(DWORD index, D3DVALUE u, D3DVALUE v) {
    MeshData& d = MutableData();
    if (index >= d.positions.size()) return D3DRMERR_BADVALUE;
    // The first coordinate set creates entries for every vertex; the others keep default
    // coordinates.
    if (d.texcoords.size() != d.positions.size()) d.texcoords.resize(d.positions.size());
    d.texcoords[index] = TexCoord{u, v};
    Changed();
    return D3DRM_OK;
}

HRESULT IDirect3DRMMeshBuilder::GetTextureCoordinates(DWORD index, D3DVALUE* u, D3DVALUE* v) {
    const MeshData& d = Data();
    if (!u || !v || index >= d.positions.size()) return D3DRMERR_BADVALUE;
    // A vertex without stored coordinates reads as a default TexCoord.
    const TexCoord t = index < d.texcoords.size() ? d.texcoords[index] : TexCoord{};
    *u = t.u;
    *v = t.v;
    return D3DRM_OK;
}

HRESULT IDirect3DRMMeshBuilder::SetVertexColor(DWORD index, D3DCOLOR color) {
    MeshData& d = MutableData();
    if (index >= d.positions.size()) return D3DRMERR_BADVALUE;
    // The first colour set fills every other vertex with the default face colour.
    if (d.vertexColors.size() != d.positions.size())
        d.vertexColors.resize(d.positions.size(), meshops::kDefaultFaceColor);
    d.vertexColors[index] = color;
    Changed();
    return D3DRM_OK;
}

HRESULT IDirect3DRMMeshBuilder::SetVertexColorRGB(DWORD index, D3DVALUE r, D3DVALUE g,
                                                  D3DVALUE b) {
    return SetVertexColor(index, D3DRMCreateColorRGB(r, g, b));
}

D3DCOLOR IDirect3DRMMeshBuilder::GetVertexColor(DWORD index) {
    const MeshData& d = Data();
    // An out-of-range index yields 0, not an error. An in-range vertex without a stored colour
    // reads the default face colour.
    if (index >= d.positions.size()) return 0;
    return index < d.vertexColors.size() ? d.vertexColors[index] : meshops::kDefaultFaceColor;
}

HRESULT IDirect3DRMMeshBuilder::CreateMesh(IDirect3DRMMesh** out) {
    if (!out) return D3DRMERR_BADVALUE;
    // Normalize pads a copy, so this builder is not edited and the new mesh shares nothing with it
    // afterwards.
    MeshData copy = Data();
    meshops::Normalize(copy);
    *out = new IDirect3DRMMesh(std::move(copy));
    return D3DRM_OK;
}
