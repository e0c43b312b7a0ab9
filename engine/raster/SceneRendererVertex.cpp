// The vertex stage: each vertex pair of a mesh into homogeneous screen space,
// with its outcode, and lit per pair (Gouraud) or carried to the pixels in
// world space (Phong).
#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/MeshData.h"
#include "engine/raster/SceneRenderer.h"
#include "engine/raster/SceneRendererSimd.h"
#include "engine/raster/SceneRendererStages.h"

namespace raster {

void TransformNormal(const float nm[3][3], const D3DVECTOR& n, float out[3]) {
    for (int j = 0; j < 3; ++j) out[j] = n.x * nm[0][j] + n.y * nm[1][j] + n.z * nm[2][j];
    const float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (len > 0) out[0] /= len, out[1] /= len, out[2] /= len;
}

void VertexBuffers::Reserve(std::size_t pairs, std::size_t faces, const StageSettings& settings, bool unready) {
    if (screen.size() < pairs) {
        screen.resize(pairs);
        codes.resize(pairs);
    }
    if (settings.pairLit && unready && light.size() < pairs * 6) light.resize(pairs * 6);
    if (settings.phong && world.size() < pairs * 6) world.resize(pairs * 6);
    if (settings.flat && flat.size() < faces * 3) flat.resize(faces * 3);
    if (!settings.flat && !settings.phong && color.size() < pairs * 3) color.resize(pairs * 3);
}

namespace {

// Whether lighting the job's pairs reads their world positions: a point or
// spot light, or a material with a highlight. Directional light alone
// needs only the normal, and the world transform is then skipped.
bool LightingNeedsPositions(const MeshJob& job, const StageSettings& settings, const MaterialParams* materials) {
    if (settings.phong) return true;
    for (const LightSource& l : job.lights->lights)
        if (l.type != 3) return true;
    for (std::size_t i = 0; i <= job.materialCount; ++i) {
        const MaterialParams& m = materials[job.materialBase + i];
        if (m.power > 0 && (m.specular[0] > 0 || m.specular[1] > 0 || m.specular[2] > 0)) return true;
    }
    return false;
}

// One pair: transformed, with its outcode and (inside) its screen position,
// then lit as the settings ask.
void OnePair(const MeshJob& job, const StageSettings& settings, const MaterialParams* materials,
             VertexBuffers& out, std::size_t p, bool positions) {
    const MeshData& d = *job.data;
    const MeshCache& c = *job.cache;
    const std::size_t at = job.pairBase + p;
    const D3DVECTOR& v = d.positions[c.PairVertex(p)];
    const float pos[3] = {v.x, v.y, v.z};
    float h[4];
    TransformPoint(job.mvp, pos, h);
    const unsigned code = Outcode(h[0], h[1], h[2], h[3]);
    out.codes[at] = static_cast<std::uint8_t>(code);
    if (code == 0) {
        const float iw = 1.0f / h[3];
        out.screen[at] = {h[0] * iw, h[1] * iw, h[2] * iw, iw};
    }
    if (!settings.pairLit && !settings.phong) {
        if (job.smoothReady) std::copy(job.readyBase, job.readyBase + 3, &out.color[at * 3]);
        return;
    }
    float wp[4] = {0, 0, 0, 1}, n[3];
    if (positions) TransformPoint(job.world, pos, wp);
    TransformNormal(job.normalMatrix, c.normals[p], n);
    if (settings.pairLit) {
        // A ready mesh's corners read only the final colour: its light
        // stays here rather than going through memory.
        float own[6];
        float* l = job.smoothReady ? own : &out.light[at * 6];
        const MaterialParams& material = job.Material(materials, c.PairMaterial(p));
        EvaluateLights(*job.lights, material, n, wp, l, l + 3);
        if (job.smoothReady) {
            // As FaceStage::Corner works it out for a lit Gouraud corner.
            float* o = &out.color[at * 3];
            const float* e = material.emissive;
            for (int i = 0; i < 3; ++i) o[i] = e[i] + job.readyBase[i] * l[i] + l[3 + i];
        }
    } else {
        float* w = &out.world[at * 6];
        w[0] = n[0], w[1] = n[1], w[2] = n[2];
        w[3] = wp[0], w[4] = wp[1], w[5] = wp[2];
    }
}

#if defined(__SSE2__)
using simd::Four;
using simd::Gather;
using simd::OutcodeFour;
using simd::Row;

// Transforms pairs [p, p + 4): outcodes and screen positions (lanes outside
// the view leave garbage there, which nothing reads).
void TransformFour(const MeshJob& job, VertexBuffers& out, std::size_t p, const Four& pos) {
    const std::size_t at = job.pairBase + p;
    const __m128 hx = Row(pos, job.mvp, 0), hy = Row(pos, job.mvp, 1), hz = Row(pos, job.mvp, 2),
                 hw = Row(pos, job.mvp, 3);
    const __m128i code = OutcodeFour(hx, hy, hz, hw);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(code, code), _mm_setzero_si128());
    const int packed = _mm_cvtsi128_si32(bytes);
    std::memcpy(&out.codes[at], &packed, 4);
    const __m128 iw = _mm_div_ps(_mm_set1_ps(1.0f), hw);
    __m128 sx = _mm_mul_ps(hx, iw), sy = _mm_mul_ps(hy, iw), sz = _mm_mul_ps(hz, iw), sw = iw;
    _MM_TRANSPOSE4_PS(sx, sy, sz, sw);
    static_assert(sizeof(Screen4) == 16);
    float* screen = &out.screen[at].x;
    _mm_storeu_ps(screen, sx);
    _mm_storeu_ps(screen + 4, sy);
    _mm_storeu_ps(screen + 8, sz);
    _mm_storeu_ps(screen + 12, sw);
}

inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// Lights and colours pairs [p, p + 4) of a ready mesh lit by directional
// lights only, without highlights or the mono model (see FastLighting).
void LightFour(const MeshJob& job, const MaterialParams& material, VertexBuffers& out, std::size_t p) {
    const MeshCache& c = *job.cache;
    const std::uint32_t idx[4] = {static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(p + 1),
                                  static_cast<std::uint32_t>(p + 2), static_cast<std::uint32_t>(p + 3)};
    const Four n = Gather(c.normals, idx);
    // TransformNormal: n * nm, then divided by its length when that is positive.
    __m128 t[3];
    for (int j = 0; j < 3; ++j) {
        const __m128 s = _mm_add_ps(_mm_mul_ps(n.x, _mm_set1_ps(job.normalMatrix[0][j])),
                                    _mm_mul_ps(n.y, _mm_set1_ps(job.normalMatrix[1][j])));
        t[j] = _mm_add_ps(s, _mm_mul_ps(n.z, _mm_set1_ps(job.normalMatrix[2][j])));
    }
    const __m128 len = _mm_sqrt_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(t[0], t[0]), _mm_mul_ps(t[1], t[1])), _mm_mul_ps(t[2], t[2])));
    const __m128 positive = _mm_cmpgt_ps(len, _mm_setzero_ps());
    for (__m128& v : t) v = Select(positive, _mm_div_ps(v, len), v);
    // EvaluateLights: the ambient, plus each light facing the normal.
    const LightSet& set = *job.lights;
    __m128 diffuse[3] = {_mm_set1_ps(set.ambient[0]), _mm_set1_ps(set.ambient[1]), _mm_set1_ps(set.ambient[2])};
    for (const LightSource& l : set.lights) {
        const float toLight[3] = {-l.direction[0], -l.direction[1], -l.direction[2]};
        const __m128 nl = _mm_add_ps(_mm_add_ps(_mm_mul_ps(t[0], _mm_set1_ps(toLight[0])),
                                                _mm_mul_ps(t[1], _mm_set1_ps(toLight[1]))),
                                     _mm_mul_ps(t[2], _mm_set1_ps(toLight[2])));
        const __m128 facing = _mm_cmpnle_ps(nl, _mm_setzero_ps());
        const __m128 k = _mm_mul_ps(nl, _mm_set1_ps(1.0f));
        for (int i = 0; i < 3; ++i)
            diffuse[i] = Select(facing, _mm_add_ps(diffuse[i], _mm_mul_ps(_mm_set1_ps(l.color[i]), k)), diffuse[i]);
    }
    // emissive + base * diffuse + specular, the specular being zero.
    alignas(16) float rgb[3][4];
    for (int i = 0; i < 3; ++i) {
        const __m128 lit = _mm_add_ps(_mm_set1_ps(material.emissive[i]), _mm_mul_ps(_mm_set1_ps(job.readyBase[i]), diffuse[i]));
        _mm_store_ps(rgb[i], _mm_add_ps(lit, _mm_setzero_ps()));
    }
    float* o = &out.color[(job.pairBase + p) * 3];
    for (int q = 0; q < 4; ++q)
        for (int i = 0; i < 3; ++i) o[q * 3 + i] = rgb[i][q];
}
#endif

// Whether the job's pairs can be lit four at a time: a ready Gouraud mesh
// under directional lights only, with no highlight and not in mono.
bool FastLighting(const MeshJob& job, const StageSettings& settings, const MaterialParams& material) {
    if (!settings.pairLit || !job.smoothReady || job.lights->mono) return false;
    for (const LightSource& l : job.lights->lights)
        if (l.type != 3) return false;
    return !(material.power > 0 && (material.specular[0] > 0 || material.specular[1] > 0 || material.specular[2] > 0));
}

}  // namespace

void RunVertexStage(const MeshJob& job, const StageSettings& settings, const MaterialParams* materials,
                    VertexBuffers& out, std::size_t from, std::size_t to) {
    const bool positions = (settings.pairLit || settings.phong) && LightingNeedsPositions(job, settings, materials);
    std::size_t p = from;
#if defined(__SSE2__)
    const MeshData& d = *job.data;
    const MeshCache& c = *job.cache;
    const MaterialParams& shared = job.Material(materials, c.identity ? c.sharedMaterial : 0);
    const bool unlit = !settings.pairLit && !settings.phong;
    const bool fast = c.identity && FastLighting(job, settings, shared);
    for (; p + 4 <= to; p += 4) {
        std::uint32_t idx[4];
        for (int q = 0; q < 4; ++q) idx[q] = c.PairVertex(p + static_cast<std::size_t>(q));
        const Four pos = Gather(d.positions.data(), idx);
        if (!unlit && !fast) {
            for (std::size_t q = p; q < p + 4; ++q) OnePair(job, settings, materials, out, q, positions);
            continue;
        }
        TransformFour(job, out, p, pos);
        if (fast)
            LightFour(job, shared, out, p);
        else if (job.smoothReady)
            for (std::size_t q = p; q < p + 4; ++q) std::copy(job.readyBase, job.readyBase + 3, &out.color[(job.pairBase + q) * 3]);
    }
#endif
    for (; p < to; ++p) OnePair(job, settings, materials, out, p, positions);
}

}  // namespace raster
