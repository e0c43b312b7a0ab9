// The per-visual stages of SceneRenderer: vertex processing (transform and
// lighting per vertex pair) and face rasterization, each split across the
// thread pool; and decals.
#include <algorithm>
#include <cmath>

#include "engine/Device.h"
#include "engine/Frame.h"
#include "engine/Material.h"
#include "engine/MeshData.h"
#include "engine/Texture.h"
#include "engine/Viewport.h"
#include "engine/raster/DeviceState.h"
#include "engine/raster/SceneRenderer.h"
#include "engine/raster/ThreadPool.h"

namespace raster {
namespace {

constexpr float kInv255 = 1.0f / 255.0f;
// Below this many vertex pairs the vertex stage stays on one thread: waking
// the pool would cost more than it saves.
constexpr std::size_t kParallelPairs = 2048;

inline void ColorToFloat(D3DCOLOR c, float out[3]) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) * kInv255;
    out[1] = static_cast<float>((c >> 8) & 0xFF) * kInv255;
    out[2] = static_cast<float>(c & 0xFF) * kInv255;
}

inline void TransformNormal(const float nm[3][3], const D3DVECTOR& n, float out[3]) {
    for (int j = 0; j < 3; ++j) out[j] = n.x * nm[0][j] + n.y * nm[1][j] + n.z * nm[2][j];
    const float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (len > 0) out[0] /= len, out[1] /= len, out[2] /= len;
}

inline int FloorToInt(float f) {
    if (!(f > -1e8f)) return -100000000;
    if (!(f < 1e8f)) return 100000000;
    return static_cast<int>(std::floor(f));
}

}  // namespace

void SceneRenderer::DrawMesh(const DrawItem& item, const Rect& viewRect) {
    DeviceState& st = device_->State();
    ThreadPool& pool = ThreadPool::Shared();
    const int threads = std::max(1, std::min(st.threads, pool.MaxThreads()));
    drawnPerThread_.assign(static_cast<std::size_t>(threads), 0);

    const MeshData& d = *item.data;
    MeshCache& c = CacheFor(item.visual, d, item.generation);
    const std::size_t pairCount = c.pairCount;
    if (pairCount == 0 || c.faceCount == 0) return;

    const Mat4 mvp = item.world * view_;
    // Whole-visual rejection: every corner of its box outside one plane.
    {
        unsigned all = ~0u;
        for (int i = 0; i < 8; ++i) {
            const float p[3] = {(i & 1) ? c.boxMax[0] : c.boxMin[0], (i & 2) ? c.boxMax[1] : c.boxMin[1],
                                (i & 4) ? c.boxMax[2] : c.boxMin[2]};
            float h[4];
            TransformPoint(mvp, p, h);
            all &= Outcode(h[0], h[1], h[2], h[3]);
        }
        if (all) return;
    }

    float nm[3][3];
    NormalMatrix(item.world, nm);
    const LightSet& ls = lightSets_[static_cast<std::size_t>(item.lightSet)];

    // Material and texture tables of this visual; the last material slot is
    // the default for faces without one.
    materials_.resize(d.materials.size() + 1);
    for (std::size_t i = 0; i < d.materials.size(); ++i) {
        MaterialParams& m = materials_[i];
        m = MaterialParams{};
        if (IDirect3DRMMaterial* mat = d.materials[i].Get()) {
            mat->GetEmissive(&m.emissive[0], &m.emissive[1], &m.emissive[2]);
            mat->GetSpecular(&m.specular[0], &m.specular[1], &m.specular[2]);
            m.power = mat->GetPower();
            if (ls.mono) {
                const float e = Luminance(m.emissive), s = Luminance(m.specular);
                m.emissive[0] = m.emissive[1] = m.emissive[2] = e;
                m.specular[0] = m.specular[1] = m.specular[2] = s;
            }
        }
    }
    materials_.back() = MaterialParams{};
    const std::size_t defaultMaterial = d.materials.size();
    faceTextures_.resize(d.textures.size());
    for (std::size_t i = 0; i < d.textures.size(); ++i) faceTextures_[i] = TextureFor(d.textures[i].Get());

    const bool solid = fillMode_ == D3DRMFILL_SOLID;
    const bool phong = lit_ && shadeMode_ == D3DRMSHADE_PHONG && solid;
    const bool flat = shadeMode_ == D3DRMSHADE_FLAT;
    const bool pairLit = lit_ && !flat && !phong;
    if (flat && lit_) EnsureFaceNormals(c, d);
    if (clip_.size() < pairCount) {
        clip_.resize(pairCount);
        screen_.resize(pairCount);
        codes_.resize(pairCount);
    }
    if (pairLit && pairLight_.size() < pairCount * 6) pairLight_.resize(pairCount * 6);
    if (phong && pairWorld_.size() < pairCount * 6) pairWorld_.resize(pairCount * 6);

    auto materialOf = [&](std::uint32_t m) -> const MaterialParams& {
        return materials_[m < defaultMaterial ? m : defaultMaterial];
    };

    // Vertex stage.
    auto vertexStage = [&](std::size_t from, std::size_t to) {
        for (std::size_t p = from; p < to; ++p) {
            const D3DVECTOR& v = d.positions[c.PairVertex(p)];
            const float pos[3] = {v.x, v.y, v.z};
            float h[4];
            TransformPoint(mvp, pos, h);
            clip_[p] = {h[0], h[1], h[2], h[3]};
            const unsigned code = Outcode(h[0], h[1], h[2], h[3]);
            codes_[p] = static_cast<std::uint8_t>(code);
            if (code == 0) {
                const float iw = 1.0f / h[3];
                screen_[p] = {h[0] * iw, h[1] * iw, h[2] * iw, iw};
            }
            if (pairLit || phong) {
                float wp[4], n[3];
                TransformPoint(item.world, pos, wp);
                TransformNormal(nm, c.normals[p], n);
                if (pairLit) {
                    float* out = &pairLight_[p * 6];
                    EvaluateLights(ls, materialOf(c.PairMaterial(p)), n, wp, out, out + 3);
                } else {
                    float* out = &pairWorld_[p * 6];
                    out[0] = n[0], out[1] = n[1], out[2] = n[2];
                    out[3] = wp[0], out[4] = wp[1], out[5] = wp[2];
                }
            }
        }
    };
    if (threads == 1 || pairCount < kParallelPairs) {
        vertexStage(0, pairCount);
    } else {
        pool.Run(threads, [&](int t) {
            vertexStage(pairCount * t / threads, pairCount * (t + 1) / threads);
        });
    }

    // Face stage: every thread walks all faces and fills its own rows.
    const Surface surface{st.color.data(), st.depth.data(), st.width, st.height, st.width};
    const bool vertexColors = !item.appearance.fromFrame && d.colorSource == D3DRMCOLOR_FROMVERTEX &&
                              d.vertexColors.size() == d.positions.size();
    const bool hasTexcoords = d.texcoords.size() == d.positions.size();
    const bool cullWire = (device_->GetWireframeOptions() & D3DRMWIREFRAME_CULL) != 0;
    float frameColor[3];
    ColorToFloat(item.appearance.color, frameColor);
    const std::uint32_t* corners = c.corners;

    auto faceStage = [&](int t) {
        Rect clip = viewRect;
        clip.bandCount = threads;
        clip.bandIndex = t;
        const float cx0 = static_cast<float>(clip.x0), cx1 = static_cast<float>(clip.x1);
        const float cy0 = static_cast<float>(clip.y0), cy1 = static_cast<float>(clip.y1);
        std::uint64_t drawn = 0;
        float attrs[3][kMaxAttr];
        // Per-face state, set up only for faces with something to draw.
        std::size_t f = 0;
        std::uint32_t b = 0;
        bool faceReady = false, flatReady = false;
        const MaterialParams* mat = nullptr;
        float faceBase[3] = {1, 1, 1}, flatColor[3] = {0, 0, 0};
        PixelState ps = basePixel_;

        auto prepareFace = [&] {
            if (faceReady) return;
            faceReady = true;
            flatReady = false;
            const std::uint32_t matIndex = f < d.faceMaterial.size() ? d.faceMaterial[f] : MeshData::kNoIndex;
            mat = &materialOf(matIndex);
            const MipTexture* tex = nullptr;
            if (hasTexcoords && f < d.faceTexture.size() && d.faceTexture[f] < faceTextures_.size())
                tex = faceTextures_[d.faceTexture[f]];
            if (item.appearance.fromFrame)
                std::copy(frameColor, frameColor + 3, faceBase);
            else
                ColorToFloat(f < d.faceColor.size() ? d.faceColor[f] : 0xFFFFFFFFu, faceBase);
            ps.texture = tex;
            ps.smooth = !flat;
            ps.phongLights = phong ? &ls : nullptr;
            ps.material = mat;
        };
        auto baseOf = [&](std::uint32_t vertex, float out[3]) {
            if (vertexColors)
                ColorToFloat(d.vertexColors[vertex], out);
            else
                out[0] = faceBase[0], out[1] = faceBase[1], out[2] = faceBase[2];
        };
        // The attributes of corner k into out (after prepareFace).
        auto corner = [&](std::uint32_t k, float* out) {
            const std::uint32_t p = corners[k];
            const std::uint32_t v = c.PairVertex(p);
            if (flat) {
                if (!flatReady) {
                    const std::uint32_t v0 = c.PairVertex(corners[b]);
                    baseOf(v0, flatColor);
                    if (lit_) {
                        float n[3], wp[4], dif[3], specular[3];
                        TransformNormal(nm, c.faceNormal[f], n);
                        const D3DVECTOR& q = d.positions[v0];
                        const float pos[3] = {q.x, q.y, q.z};
                        TransformPoint(item.world, pos, wp);
                        EvaluateLights(ls, *mat, n, wp, dif, specular);
                        for (int i = 0; i < 3; ++i) flatColor[i] = mat->emissive[i] + flatColor[i] * dif[i] + specular[i];
                    }
                    flatReady = true;
                }
                out[kAttrR] = flatColor[0], out[kAttrG] = flatColor[1], out[kAttrB] = flatColor[2];
            } else {
                float base[3];
                baseOf(v, base);
                if (pairLit) {
                    const float* l = &pairLight_[p * 6];
                    for (int i = 0; i < 3; ++i) out[i] = mat->emissive[i] + base[i] * l[i] + l[3 + i];
                } else {
                    out[kAttrR] = base[0], out[kAttrG] = base[1], out[kAttrB] = base[2];
                }
                if (phong) std::copy(&pairWorld_[p * 6], &pairWorld_[p * 6] + 6, out + kAttrNX);
            }
            if (ps.texture) {
                out[kAttrU] = d.texcoords[v].u;
                out[kAttrV] = d.texcoords[v].v;
            }
        };
        auto clipVertex = [&](std::uint32_t k, const float* a, ClipVertex* cv) {
            const Clip4& o = clip_[corners[k]];
            cv->x = o.x, cv->y = o.y, cv->z = o.z, cv->w = o.w;
            std::copy(a, a + kMaxAttr, cv->a);
        };

        for (f = 0; f < c.faceCount; ++f) {
            b = d.faceStart[f];
            const std::uint32_t e = d.faceStart[f + 1];
            if (e <= b) continue;
            faceReady = false;

            if (fillMode_ == D3DRMFILL_POINTS) {
                prepareFace();
                for (std::uint32_t k = b; k < e; ++k) {
                    ClipVertex cv;
                    corner(k, attrs[0]);
                    clipVertex(k, attrs[0], &cv);
                    DrawPoint(surface, clip, ps, cv);
                }
                continue;
            }
            if (e - b < 3) continue;
            if (fillMode_ == D3DRMFILL_WIREFRAME) {
                const std::uint32_t p0 = corners[b], p1 = corners[b + 1], p2 = corners[b + 2];
                if (cullWire && cull_ != D3DCULL_NONE && (codes_[p0] | codes_[p1] | codes_[p2]) == 0) {
                    const Screen4 &o0 = screen_[p0], &o1 = screen_[p1], &o2 = screen_[p2];
                    const float area = (o1.x - o0.x) * (o2.y - o0.y) - (o2.x - o0.x) * (o1.y - o0.y);
                    if ((cull_ == D3DCULL_CCW && area < 0) || (cull_ == D3DCULL_CW && area > 0)) continue;
                }
                prepareFace();
                for (std::uint32_t k = b; k < e; ++k) {
                    const std::uint32_t k2 = k + 1 < e ? k + 1 : b;
                    ClipVertex va, vb;
                    corner(k, attrs[0]);
                    corner(k2, attrs[1]);
                    clipVertex(k, attrs[0], &va);
                    clipVertex(k2, attrs[1], &vb);
                    DrawLine(surface, clip, ps, va, vb);
                }
                continue;
            }
            // Solid: a fan of triangles around the first corner. Geometry is
            // tested first; attributes only for triangles that will be drawn.
            const std::uint32_t p0 = corners[b];
            for (std::uint32_t i = b + 1; i + 1 < e; ++i) {
                const std::uint32_t p1 = corners[i], p2 = corners[i + 1];
                const unsigned c0 = codes_[p0], c1 = codes_[p1], c2 = codes_[p2];
                if ((c0 | c1 | c2) == 0) {
                    const Screen4 &o0 = screen_[p0], &o1 = screen_[p1], &o2 = screen_[p2];
                    const float ymin = std::min({o0.y, o1.y, o2.y}), ymax = std::max({o0.y, o1.y, o2.y});
                    const float xmin = std::min({o0.x, o1.x, o2.x}), xmax = std::max({o0.x, o1.x, o2.x});
                    if (ymax < cy0 || ymin >= cy1 || xmax < cx0 || xmin >= cx1) continue;
                    const int top = std::max(clip.y0, FloorToInt(ymin));
                    if (!clip.OwnsAnyRow(top, std::min(clip.y1 - 1, FloorToInt(ymax)))) continue;
                    const float area = (o1.x - o0.x) * (o2.y - o0.y) - (o2.x - o0.x) * (o1.y - o0.y);
                    if (!(area != 0) || (cull_ == D3DCULL_CCW && area < 0) || (cull_ == D3DCULL_CW && area > 0))
                        continue;
                    prepareFace();
                    corner(b, attrs[0]);
                    corner(i, attrs[1]);
                    corner(i + 1, attrs[2]);
                    DrawTriangleScreen(surface, clip, ps, D3DCULL_NONE, {o0.x, o0.y, o0.z, o0.iw, attrs[0]},
                                       {o1.x, o1.y, o1.z, o1.iw, attrs[1]}, {o2.x, o2.y, o2.z, o2.iw, attrs[2]});
                    if (clip.OwnsRow(top)) ++drawn;
                } else if ((c0 & c1 & c2) == 0) {
                    prepareFace();
                    const std::uint32_t ks[3] = {b, i, i + 1};
                    ClipVertex cv[3];
                    for (int j = 0; j < 3; ++j) {
                        corner(ks[j], attrs[j]);
                        clipVertex(ks[j], attrs[j], &cv[j]);
                    }
                    if (DrawTriangle(surface, clip, ps, cull_, cv[0], cv[1], cv[2]) && t == 0) ++drawn;
                }
            }
        }
        drawnPerThread_[static_cast<std::size_t>(t)] = drawn;
    };
    if (threads == 1)
        faceStage(0);
    else
        pool.Run(threads, faceStage);
}

void SceneRenderer::DrawDecal(const DecalItem& decal, IDirect3DRMViewport& viewport,
                              const Rect& viewRect) {
    DeviceState& st = device_->State();
    IDirect3DRMTexture* t = decal.texture;
    const Image& image = t->GetImage();
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<std::size_t>(image.width) * image.height)
        return;
    float h[4];
    TransformPoint(view_, decal.position, h);
    if (Outcode(h[0], h[1], h[2], h[3]) & 3) return;  // outside the front or back plane
    if (!(h[3] > 0)) return;
    const float px = h[0] / h[3], py = h[1] / h[3], pz = h[2] / h[3];

    // Size on the screen: the decal size in world units seen at the decal's
    // distance, or the image's own size without scaling.
    float widthPx = static_cast<float>(image.width), heightPx = static_cast<float>(image.height);
    if (t->GetDecalScale()) {
        D3DVALUE w = 1, hgt = 1;
        t->GetDecalSize(&w, &hgt);
        D3DRMMATRIX4D cam;
        viewport.Camera()->WorldMatrix(cam);
        auto projectedOffset = [&](int axis, float length, int component) {
            float len = std::sqrt(cam[axis][0] * cam[axis][0] + cam[axis][1] * cam[axis][1] +
                                  cam[axis][2] * cam[axis][2]);
            if (len <= 0) len = 1;
            const float q[3] = {decal.position[0] + cam[axis][0] / len * length,
                                decal.position[1] + cam[axis][1] / len * length,
                                decal.position[2] + cam[axis][2] / len * length};
            float hq[4];
            TransformPoint(view_, q, hq);
            if (!(hq[3] > 0)) return 0.0f;
            return std::fabs(hq[component] / hq[3] - (component == 0 ? px : py));
        };
        widthPx = projectedOffset(0, w, 0);
        heightPx = projectedOffset(1, hgt, 1);
    }
    if (!(widthPx >= 1 && heightPx >= 1) || widthPx > 1e5f || heightPx > 1e5f) return;
    LONG ox = 0, oy = 0;
    t->GetDecalOrigin(&ox, &oy);
    const float texelW = widthPx / static_cast<float>(image.width);
    const float texelH = heightPx / static_cast<float>(image.height);
    const float left = px - static_cast<float>(ox) * texelW;
    const float top = py - static_cast<float>(oy) * texelH;
    Rect r{FloorToInt(left), FloorToInt(top), FloorToInt(left + widthPx) + 1,
           FloorToInt(top + heightPx) + 1};
    r = Intersect(r, viewRect);
    const bool transparent = t->GetDecalTransparency() != 0;
    const std::uint32_t key = t->GetDecalTransparentColor() & 0xFFFFFFu;
    for (int y = r.y0; y < r.y1; ++y) {
        const float v = (static_cast<float>(y) + 0.5f - top) / heightPx;
        if (!(v >= 0 && v < 1)) continue;
        const int ty = std::min(image.height - 1, static_cast<int>(v * static_cast<float>(image.height)));
        for (int x = r.x0; x < r.x1; ++x) {
            const float u = (static_cast<float>(x) + 0.5f - left) / widthPx;
            if (!(u >= 0 && u < 1)) continue;
            const int tx = std::min(image.width - 1, static_cast<int>(u * static_cast<float>(image.width)));
            const std::uint32_t texel = image.pixels[static_cast<std::size_t>(ty) * image.width + tx];
            if (transparent && (texel & 0xFFFFFFu) == key) continue;
            const std::size_t at = static_cast<std::size_t>(y) * st.width + x;
            if (basePixel_.zTest && !DepthPasses(basePixel_.zFunc, pz, st.depth[at])) continue;
            if (basePixel_.zTest && basePixel_.zWrite) st.depth[at] = pz;
            float rgb[3];
            ColorToFloat(texel, rgb);
            st.color[at] = PackColor(basePixel_, rgb[0], rgb[1], rgb[2], x, y);
        }
    }
}

}  // namespace raster
