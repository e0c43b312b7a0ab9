/*
 * Draws the faces of prepared mesh jobs into a surface: free functions pick a face's texture, say
 * whether vertex colours apply and work out a flat face's lit colour, and FaceStage turns each
 * face into a fan of triangles, or into points or closed edge loops, and hands them to the
 * rasterizer. FaceStage keeps the current job, face and per-face settings between calls, so the
 * order matters: BeginMesh, then BeginFace, then PrepareFace, and only then Corner. Draw walks a
 * whole mesh. DrawBinned, DrawReady and DrawReadySmooth draw single triangles chosen elsewhere,
 * and SetBlock narrows the clip to one block first.
 */
#include "engine/raster/SceneRendererFaces.h"

#include <algorithm>
#include <cmath>

#include "engine/MeshData.h"
#include "engine/raster/BinLanes.h"
#include "engine/raster/ColorMath.h"
#include "engine/raster/FanLanes.h"
#include "engine/raster/SceneRenderer.h"
#include "engine/raster/SnapRows.h"

namespace raster {
namespace {

// Twice the signed area of the screen triangle; its sign gives the winding, e.g. a=(0,0), b=(1,0),
// c=(0,1) gives 1*1 - 0*0 = 1.
inline float SignedArea(const Screen4& a, const Screen4& b, const Screen4& c) {
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

}  // namespace

// Null when texture coordinates are not one per position. A frame texture overrides every face's
// own. A face index outside d.textures also gives null. Per-mesh textures are read from `textures`
// starting at job.textureBase.
const MipTexture* FaceTexture(const MeshJob& job, const MipTexture* const* textures, std::size_t f) {
    const MeshData& d = *job.data;
    if (d.texcoords.size() != d.positions.size()) return nullptr;
    if (job.frameTexture) return job.frameTexture;
    if (f < d.faceTexture.size() && d.faceTexture[f] < d.textures.size())
        return textures[job.textureBase + d.faceTexture[f]];
    return nullptr;
}

// Only when the frame gives no colour, the mesh asks for vertex colours and it has exactly one
// colour per position.
bool UsesVertexColors(const MeshJob& job) {
    const MeshData& d = *job.data;
    return !job.fromFrame && d.colorSource == D3DRMCOLOR_FROMVERTEX && d.vertexColors.size() == d.positions.size();
}

// The base colour comes from the first corner's vertex, the frame or the face; a face with no
// colour entry is white (0xFFFFFFFF). When lit, the face normal and the first corner's world
// position are lit, and out becomes emissive + base * diffuse + specular. c.faceNormal must then
// hold this face, which PrepareJob ensures for flat lit settings.
void FlatFaceColor(const MeshJob& job, const StageSettings& settings, const MaterialParams* materials,
                   std::size_t f, float out[3]) {
    const MeshData& d = *job.data;
    const MeshCache& c = *job.cache;
    const std::uint32_t v0 = c.PairVertex(c.corners[d.faceStart[f]]);
    if (UsesVertexColors(job))
        ColorToFloat(d.vertexColors[v0], out);
    else if (job.fromFrame)
        std::copy(job.frameColor, job.frameColor + 3, out);
    else
        ColorToFloat(f < d.faceColor.size() ? d.faceColor[f] : 0xFFFFFFFFu, out);
    if (!settings.lit) return;
    const MaterialParams& material =
        job.Material(materials, f < d.faceMaterial.size() ? d.faceMaterial[f] : MeshData::kNoIndex);
    float n[3], wp[4], diffuse[3], specular[3];
    TransformNormal(job.normalMatrix, c.faceNormal[f], n);
    const D3DVECTOR& q = d.positions[v0];
    const float pos[3] = {q.x, q.y, q.z};
    TransformPoint(job.world, pos, wp);
    EvaluateLights(*job.lights, material, n, wp, diffuse, specular);
    for (int i = 0; i < 3; ++i) out[i] = material.emissive[i] + out[i] * diffuse[i] + specular[i];
}

// readyPs_ keeps the base pixel settings but drops texture, smoothing, per-pixel lights and
// material, for triangles whose colour is already final; readySmoothPs_ is the same with colour
// interpolated across the triangle.
FaceStage::FaceStage(const StageSettings& settings, const VertexBuffers& vertices,
                     const MaterialParams* materials, const MipTexture* const* textures,
                     const Surface& surface, const Rect& clip)
    : settings_(settings),
      vertices_(vertices),
      materials_(materials),
      textures_(textures),
      surface_(surface),
      clip_(clip),
      cx0_(static_cast<float>(clip.x0)),
      cx1_(static_cast<float>(clip.x1)),
      cy0_(static_cast<float>(clip.y0)),
      cy1_(static_cast<float>(clip.y1)),
      ps_(settings.basePixel),
      readyPs_(settings.basePixel),
      readySmoothPs_(settings.basePixel) {
    readyPs_.texture = nullptr;
    readyPs_.smooth = false;
    readyPs_.phongLights = nullptr;
    readyPs_.material = nullptr;
    readySmoothPs_ = readyPs_;
    readySmoothPs_.smooth = true;
}

// The face and plain-face markers are set to the largest size_t, so the first real face always
// differs and is set up again.
void FaceStage::BeginMesh(const MeshJob& job) {
    job_ = &job;
    data_ = job.data;
    cache_ = job.cache;
    corners_ = cache_->corners;
    const MeshData& d = *data_;
    vertexColors_ = UsesVertexColors(job);
    hasTexcoords_ = d.texcoords.size() == d.positions.size();
    // No face of it can be textured: flat faces then need only their colour.
    flatPlain_ = settings_.flat && !vertexColors_ && (!hasTexcoords_ || (!job.frameTexture && d.textures.empty()));
    faceReady_ = false;
    face_ = ~std::size_t{0};
    plainFace_ = ~std::size_t{0};
}

// Narrows this stage's clip to the single block `block`; countClipped says whether clipped
// triangles drawn here add to the drawn count.
void FaceStage::SetBlock(int block, int shift, bool countClipped) {
    clip_.bandShift = shift;
    clip_.bandCount = kOneBlock;
    clip_.bandIndex = block;
    countClipped_ = countClipped;
}

// The reference's job, face and corner fields serve here as three indices into the screen buffer.
// All three corners share the colour at ref.color * 3 in the flat buffer, and no cull is applied
// at this point.
void FaceStage::DrawReady(const TriangleRef& ref) {
    const float* rgb = &vertices_.flat[static_cast<std::size_t>(ref.color) * 3];
    const std::uint32_t pairs[3] = {ref.job, ref.face, ref.corner};
    ScreenVertex sv[3];
    for (int j = 0; j < 3; ++j) {
        const Screen4& o = vertices_.screen[pairs[j]];
        std::copy(rgb, rgb + 3, attrs_[j]);
        sv[j] = {o.x, o.y, o.z, o.iw, attrs_[j]};
    }
    DrawTriangleScreen(surface_, clip_, readyPs_, D3DCULL_NONE, sv[0], sv[1], sv[2]);
}

// Attribute pointers go straight into the vertex buffer's colours, three floats per pair, with
// nothing copied.
void FaceStage::DrawReadySmooth(const TriangleRef& ref) {
    const std::uint32_t pairs[3] = {ref.job, ref.face, ref.corner};
    ScreenVertex sv[3];
    // Untextured Gouraud reads only the colour, the first attributes: the
    // vertex buffer's colours serve as they are.
    static_assert(kAttrR == 0 && kAttrG == 1 && kAttrB == 2);
    for (int j = 0; j < 3; ++j) {
        const Screen4& o = vertices_.screen[pairs[j]];
        sv[j] = {o.x, o.y, o.z, o.iw, &vertices_.color[static_cast<std::size_t>(pairs[j]) * 3]};
    }
    DrawClockwiseGouraud(surface_, clip_, readySmoothPs_, sv[0], sv[1], sv[2]);
}

// `corner` is a position in the face's fan, so the triangle is the face's first corner, corner and
// corner + 1. A clipped triangle is projected again from its mesh position and counted only when
// countClipped_ is set; an unclipped one uses the screen buffer at pairBase plus the corner's
// pair.
void FaceStage::DrawBinned(const MeshJob& job, std::size_t face, std::uint32_t corner, bool clipped) {
    if (&job != job_) BeginMesh(job);
    if (face != face_) BeginFace(face);
    PrepareFace();
    const std::uint32_t ks[3] = {begin_, corner, corner + 1};
    if (clipped) {
        ClipVertex cv[3];
        for (int j = 0; j < 3; ++j) {
            Corner(ks[j], attrs_[j]);
            ToClip(ks[j], attrs_[j], &cv[j]);
        }
        if (DrawTriangle(surface_, clip_, ps_, settings_.cull, cv[0], cv[1], cv[2]) && countClipped_) ++drawn_;
        return;
    }
    ScreenVertex sv[3];
    for (int j = 0; j < 3; ++j) {
        const Screen4& o = vertices_.screen[job.pairBase + corners_[ks[j]]];
        Corner(ks[j], attrs_[j]);
        sv[j] = {o.x, o.y, o.z, o.iw, attrs_[j]};
    }
    DrawTriangleScreen(surface_, clip_, ps_, D3DCULL_NONE, sv[0], sv[1], sv[2]);
}

// The eight-wide plain path needs solid fill and a single band; otherwise each face is drawn on
// its own, and faces with fewer than three corners are drawn only as points.
void FaceStage::Draw(const MeshJob& job) {
    BeginMesh(job);
    if (flatPlain_ && settings_.fillMode == D3DRMFILL_SOLID && clip_.bandCount <= 1) {
        DrawPlainMesh();
        return;
    }
    for (std::size_t f = 0; f < cache_->faceCount; ++f) {
        BeginFace(f);
        if (end_ <= begin_) continue;
        if (settings_.fillMode == D3DRMFILL_POINTS) {
            DrawPoints();
        } else if (end_ - begin_ >= 3) {
            if (settings_.fillMode == D3DRMFILL_WIREFRAME)
                DrawWire();
            else
                DrawSolid();
        }
    }
}

// faceStart has one entry more than there are faces: face f owns corners faceStart[f] up to, not
// including, faceStart[f + 1].
void FaceStage::BeginFace(std::size_t face) {
    face_ = face;
    begin_ = data_->faceStart[face];
    end_ = data_->faceStart[face + 1];
    faceReady_ = false;
}

// Runs at most once per face; flatReady_ is cleared so FlatColor is worked out again for the new
// face.
void FaceStage::PrepareFace() {
    if (faceReady_) return;
    faceReady_ = true;
    flatReady_ = false;
    const MeshData& d = *data_;
    const std::size_t f = face_;
    material_ = &job_->Material(materials_, f < d.faceMaterial.size() ? d.faceMaterial[f] : MeshData::kNoIndex);
    const MipTexture* texture = FaceTexture(*job_, textures_, f);
    if (job_->fromFrame)
        std::copy(job_->frameColor, job_->frameColor + 3, faceBase_);
    else
        ColorToFloat(f < d.faceColor.size() ? d.faceColor[f] : 0xFFFFFFFFu, faceBase_);
    ps_.texture = texture;
    ps_.smooth = !settings_.flat;
    ps_.phongLights = settings_.phong ? job_->lights : nullptr;
    ps_.material = material_;
}

// Flat shading: the whole face takes the colour lit at its first corner with
// the face's own normal.
void FaceStage::FlatColor() {
    FlatFaceColor(*job_, settings_, materials_, face_, flatColor_);
    flatReady_ = true;
}

// `p` is the corner's pair and `v` its mesh vertex. Flat faces reuse one colour per face.
// Otherwise the colour comes, in this order of preference, from the vertex stage's finished
// colour, then from per-pair light (diffuse in the first three floats, specular in the next three,
// added to the emissive term), then from the unlit base. Phong adds six world floats per pair from
// kAttrNX on.
void FaceStage::Corner(std::uint32_t k, float* out) {
    const std::uint32_t p = corners_[k];
    const std::uint32_t v = cache_->PairVertex(p);
    const std::size_t at = job_->pairBase + p;
    if (settings_.flat) {
        if (!flatReady_) FlatColor();
        out[kAttrR] = flatColor_[0], out[kAttrG] = flatColor_[1], out[kAttrB] = flatColor_[2];
    } else {
        float base[3] = {0, 0, 0};
        if (vertexColors_)
            ColorToFloat(data_->vertexColors[v], base);
        else
            std::copy(faceBase_, faceBase_ + 3, base);
        if (job_->smoothReady) {
            // The vertex stage worked out this very sum for the pair.
            const float* o = &vertices_.color[at * 3];
            out[kAttrR] = o[0], out[kAttrG] = o[1], out[kAttrB] = o[2];
        } else if (settings_.pairLit) {
            const float* l = &vertices_.light[at * 6];
            for (int i = 0; i < 3; ++i) out[i] = material_->emissive[i] + base[i] * l[i] + l[3 + i];
        } else {
            out[kAttrR] = base[0], out[kAttrG] = base[1], out[kAttrB] = base[2];
        }
        if (settings_.phong) std::copy(&vertices_.world[at * 6], &vertices_.world[at * 6] + 6, out + kAttrNX);
    }
    if (ps_.texture) {
        out[kAttrU] = data_->texcoords[v].u;
        out[kAttrV] = data_->texcoords[v].v;
    }
}

// The clip position is worked out again from the mesh vertex through mvp, not read from the screen
// buffer, so the clipper gets w before division; all kMaxAttr attributes are copied.
void FaceStage::ToClip(std::uint32_t k, const float* attrs, ClipVertex* out) const {
    const D3DVECTOR& v = data_->positions[cache_->PairVertex(corners_[k])];
    const float pos[3] = {v.x, v.y, v.z};
    float h[4];
    TransformPoint(job_->mvp, pos, h);
    out->x = h[0], out->y = h[1], out->z = h[2], out->w = h[3];
    std::copy(attrs, attrs + kMaxAttr, out->a);
}

// Each corner becomes one point, clipped on its own.
void FaceStage::DrawPoints() {
    PrepareFace();
    for (std::uint32_t k = begin_; k < end_; ++k) {
        ClipVertex cv;
        Corner(k, attrs_[0]);
        ToClip(k, attrs_[0], &cv);
        DrawPoint(surface_, clip_, ps_, cv);
    }
}

// The cull test runs only when the first three corners are inside every plane; a face crossing a
// plane is drawn whatever its winding.
void FaceStage::DrawWire() {
    const int cull = settings_.cull;
    if (settings_.cullWire && cull != D3DCULL_NONE) {
        // Back faces are left out by the winding of their first three corners.
                const std::size_t base = job_->pairBase;
        const std::size_t p0 = base + corners_[begin_], p1 = base + corners_[begin_ + 1],
                          p2 = base + corners_[begin_ + 2];
        const auto& codes = vertices_.codes;
        if ((codes[p0] | codes[p1] | codes[p2]) == 0) {
            const float area = SignedArea(vertices_.screen[p0], vertices_.screen[p1], vertices_.screen[p2]);
            if ((cull == D3DCULL_CCW && area < 0) || (cull == D3DCULL_CW && area > 0)) return;
        }
    }
    PrepareFace();
    // Edges form a closed loop: with four corners, k runs 0 to 3 and the last edge joins corner 3
    // back to corner 0.
    for (std::uint32_t k = begin_; k < end_; ++k) {
        const std::uint32_t k2 = k + 1 < end_ ? k + 1 : begin_;
        ClipVertex va, vb;
        Corner(k, attrs_[0]);
        Corner(k2, attrs_[1]);
        ToClip(k, attrs_[0], &va);
        ToClip(k2, attrs_[1], &vb);
        DrawLine(surface_, clip_, ps_, va, vb);
    }
}

// A fan of triangles around the first corner. Geometry is tested first;
// attributes are worked out only for triangles that will be drawn.
void FaceStage::DrawSolid() {
    // For a face of five corners the fan is (0,1,2), (0,2,3), (0,3,4). When the outcodes OR to
    // zero, all three corners are inside every plane. When they AND to non-zero, the three share a
    // plane they are outside, and the triangle is dropped; any other case is clipped.
    const auto& codes = vertices_.codes;
    const std::size_t base = job_->pairBase;
    const std::size_t p0 = base + corners_[begin_];
    for (std::uint32_t i = begin_ + 1; i + 1 < end_; ++i) {
        const std::size_t p1 = base + corners_[i], p2 = base + corners_[i + 1];
        const unsigned c0 = codes[p0], c1 = codes[p1], c2 = codes[p2];
        if ((c0 | c1 | c2) == 0)
            SolidTriangle(p0, p1, p2, i);
        else if ((c0 & c1 & c2) == 0)
            ClippedTriangle(i);
    }
}

// One triangle of the current face's fan inside every clip plane.
void FaceStage::SolidTriangle(std::size_t p0, std::size_t p1, std::size_t p2, std::uint32_t i) {
    // The rejections run cheapest first: bounding box against the clip, then whether this band
    // owns any of its rows, then zero area or culled winding.
    const int cull = settings_.cull;
    const Screen4 &o0 = vertices_.screen[p0], &o1 = vertices_.screen[p1], &o2 = vertices_.screen[p2];
    const float ymin = std::min({o0.y, o1.y, o2.y}), ymax = std::max({o0.y, o1.y, o2.y});
    const float xmin = std::min({o0.x, o1.x, o2.x}), xmax = std::max({o0.x, o1.x, o2.x});
    if (ymax < cy0_ || ymin >= cy1_ || xmax < cx0_ || xmin >= cx1_) return;
    const int top = std::max(clip_.y0, FloorToInt(ymin));
    if (!clip_.OwnsAnyRow(top, std::min(clip_.y1 - 1, FloorToInt(ymax)))) return;
    const float area = SignedArea(o0, o1, o2);
    if (!(area != 0) || (cull == D3DCULL_CCW && area < 0) || (cull == D3DCULL_CW && area > 0)) return;
    // Counting comes before the snap test, so a triangle that covers no pixel is still counted
    // when CountsAt allows it.
    if (CountsAt(top, FloorToInt(ymin))) ++drawn_;
    if (SnapsToNothing(o0.x, o0.y, o1.x, o1.y, o2.x, o2.y, area)) return;
    if (flatPlain_) {
        PlainTriangle(o0, o1, o2);
        return;
    }
    PrepareFace();
    Corner(begin_, attrs_[0]);
    Corner(i, attrs_[1]);
    Corner(i + 1, attrs_[2]);
    plainFace_ = ~std::size_t{0};  // attrs_[0] now holds a corner's attributes
    DrawTriangleScreen(surface_, clip_, ps_, D3DCULL_NONE, {o0.x, o0.y, o0.z, o0.iw, attrs_[0]},
                       {o1.x, o1.y, o1.z, o1.iw, attrs_[1]}, {o2.x, o2.y, o2.z, o2.iw, attrs_[2]});
}

// As a binned ready triangle: the face's lit colour on every corner.
void FaceStage::PlainTriangle(const Screen4& o0, const Screen4& o1, const Screen4& o2) {
    // The face's lit colour is kept in attrs_[0] keyed by plainFace_; any path that writes
    // attrs_[0] with something else must reset plainFace_.
    if (plainFace_ != face_) {
        FlatFaceColor(*job_, settings_, materials_, face_, attrs_[0]);
        plainFace_ = face_;
    }
    DrawTriangleScreen(surface_, clip_, readyPs_, D3DCULL_NONE, {o0.x, o0.y, o0.z, o0.iw, attrs_[0]},
                       {o1.x, o1.y, o1.z, o1.iw, attrs_[0]}, {o2.x, o2.y, o2.z, o2.iw, attrs_[0]});
}

// One triangle of the current face's fan that crosses a clip plane.
void FaceStage::ClippedTriangle(std::uint32_t i) {
    // Corner is about to overwrite attrs_[0], which may hold a cached plain-face colour.
    PrepareFace();
    plainFace_ = ~std::size_t{0};
    const std::uint32_t ks[3] = {begin_, i, i + 1};
    ClipVertex cv[3];
    for (int j = 0; j < 3; ++j) {
        Corner(ks[j], attrs_[j]);
        ToClip(ks[j], attrs_[j], &cv[j]);
    }
    // A clipped triangle's rows are unknown up front: band 0 counts it.
    if (DrawTriangle(surface_, clip_, ps_, settings_.cull, cv[0], cv[1], cv[2]) && CountsClipped()) ++drawn_;
}

// A flat, untextured mesh whose faces are drawn whole (one band): the fans'
// triangles inside every clip plane are tested eight at a time, in order,
// with the same verdicts as SolidTriangle's.
void FaceStage::DrawPlainMesh() {
    // The view's last value carries the cull direction as a sign: 1 for counter-clockwise, -1 for
    // clockwise, 0 for none.
    const int cull = settings_.cull;
    const LaneView view{cx0_, cy0_, cx1_, cy1_, cull == D3DCULL_CCW ? 1.0f : cull == D3DCULL_CW ? -1.0f : 0.0f};
    const Screen4* screen = vertices_.screen.data();
    const auto flush = [&](FanLanes& lanes) {
        LaneBins q;
        const int used = lanes.Classify(view, &q);
        // The loop takes the set lanes lowest first: left &= left - 1 clears the lowest bit, e.g.
        // 0b0110 gives lane 1, then lane 2.
        for (int left = (q.drawn | q.scalar) & used; left != 0; left &= left - 1) {
            const int lane = __builtin_ctz(static_cast<unsigned>(left));
            if (lanes.face[lane] != face_) BeginFace(lanes.face[lane]);
            const Screen4 &o0 = *lanes.corner[0][lane], &o1 = *lanes.corner[1][lane], &o2 = *lanes.corner[2][lane];
            // Lanes marked scalar go through SolidTriangle for the full tests.
            if (q.scalar >> lane & 1) {
                SolidTriangle(static_cast<std::size_t>(&o0 - screen), static_cast<std::size_t>(&o1 - screen),
                              static_cast<std::size_t>(&o2 - screen), lanes.fan[lane]);
                continue;
            }
            // By rows, a triangle counts only where its top row is, or at the view's top edge, so
            // one spread over several blocks counts once.
            if (byRows_) {
                const int first = FloorToInt(std::min({o0.y, o1.y, o2.y}));
                drawn_ += first >= clip_.y0 || clip_.y0 == viewTop_;
            } else {
                ++drawn_;
            }
            // Lanes drawn but neither in `rows` nor `check` fill nothing.
            if ((q.rows | q.check) >> lane & 1) PlainTriangle(o0, o1, o2);
        }
    };
    const auto clipped = [&](std::size_t f, std::uint32_t i) {
        if (f != face_) BeginFace(f);
        ClippedTriangle(i);
    };
    FanLanes lanes;
    // Every face of the mesh is walked; triangles inside every plane are gathered into lanes and
    // flushed, and those crossing a plane go one at a time to ClippedTriangle.
    WalkFanLanes(*data_, corners_, job_->pairBase, 0, cache_->faceCount, vertices_.codes.data(), screen, lanes, flush,
                 clipped);
}

}  // namespace raster
