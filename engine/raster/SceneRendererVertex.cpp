// The vertex stage: each vertex pair of a mesh into homogeneous screen space,
// with its outcode, and lit per pair (Gouraud) or carried to the pixels in
// world space (Phong).
#include <algorithm>
#include <cmath>

#include "engine/MeshData.h"
#include "engine/raster/SceneRenderer.h"
#include "engine/raster/SceneRendererStages.h"

namespace raster {

void TransformNormal(const float nm[3][3], const D3DVECTOR& n, float out[3]) {
    for (int j = 0; j < 3; ++j) out[j] = n.x * nm[0][j] + n.y * nm[1][j] + n.z * nm[2][j];
    const float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (len > 0) out[0] /= len, out[1] /= len, out[2] /= len;
}

void VertexBuffers::Reserve(std::size_t pairs, std::size_t faces, const StageSettings& settings) {
    if (screen.size() < pairs) {
        screen.resize(pairs);
        codes.resize(pairs);
    }
    if (settings.pairLit && light.size() < pairs * 6) light.resize(pairs * 6);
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

}  // namespace

void RunVertexStage(const MeshJob& job, const StageSettings& settings, const MaterialParams* materials,
                    VertexBuffers& out, std::size_t from, std::size_t to) {
    const MeshData& d = *job.data;
    const MeshCache& c = *job.cache;
    const bool positions = (settings.pairLit || settings.phong) && LightingNeedsPositions(job, settings, materials);
    for (std::size_t p = from; p < to; ++p) {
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
            continue;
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
}

}  // namespace raster
