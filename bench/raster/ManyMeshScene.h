#pragma once
// The many-mesh scene of the benchmarks: a grid of 100 x 100 cubes of 12
// triangles each (120,000 triangles), either one frame and one mesh per cube
// or all of them merged into a single mesh, filling a 640 x 480 view from a
// camera at the origin looking along +z.
#include <cmath>
#include <cstdint>

#include "engine/Engine.h"

namespace manymesh {

constexpr int kSide = 100;
constexpr float kSpacing = 1.0f, kDepth = 95.0f;

// Appends one cube's 8 corners and 12 triangles, turned so three faces show,
// at (cx, cy, cz); the 6 face normals are shared by every cube.
inline void AppendCube(MeshData& d, float cx, float cy, float cz) {
    static const float kCorner[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                        {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    // Clockwise seen from outside, as quads split into two triangles.
    static const std::uint32_t kQuad[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3},
                                              {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 7, 6, 2}};
    static const float kNormal[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    // A fixed turn about (1, 1, 0) so the camera sees three faces.
    const float a = 0.5f, c = std::cos(a), s = std::sin(a);
    auto turn = [&](const float v[3], float out[3]) {
        const float k = 1.0f / std::sqrt(2.0f), x = k, y = k;  // unit axis (x, y, 0)
        const float dot = x * v[0] + y * v[1];
        const float cross[3] = {y * v[2], -x * v[2], x * v[1] - y * v[0]};
        for (int i = 0; i < 3; ++i) {
            const float axis = i == 0 ? x : i == 1 ? y : 0.0f;
            out[i] = v[i] * c + cross[i] * s + axis * dot * (1 - c);
        }
    };
    if (d.normals.empty())
        for (const auto& n : kNormal) {
            float t[3];
            turn(n, t);
            d.normals.push_back({t[0], t[1], t[2]});
        }
    const auto base = static_cast<std::uint32_t>(d.positions.size());
    const float half = 0.3f * kSpacing;
    for (const auto& p : kCorner) {
        float t[3];
        turn(p, t);
        d.positions.push_back({cx + t[0] * half, cy + t[1] * half, cz + t[2] * half});
    }
    if (d.faceStart.empty()) d.faceStart.push_back(0);
    for (std::uint32_t q = 0; q < 6; ++q) {
        const std::uint32_t tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& t : tri) {
            for (std::uint32_t k : t) {
                d.cornerVertex.push_back(base + kQuad[q][k]);
                d.cornerNormal.push_back(q);
            }
            d.faceStart.push_back(static_cast<std::uint32_t>(d.cornerVertex.size()));
            d.faceColor.push_back(0xFFE0A040u);
            d.faceMaterial.push_back(MeshData::kNoIndex);
            d.faceTexture.push_back(MeshData::kNoIndex);
        }
    }
}

inline float CellX(int i) { return (static_cast<float>(i) - (kSide - 1) * 0.5f) * kSpacing; }
inline float CellY(int j) { return (static_cast<float>(j) - (kSide - 1) * 0.5f) * kSpacing * 0.75f; }

// Adds the grid under parent: one child frame and mesh per cube, or one
// mesh with every cube.
inline void AddCubes(IDirect3DRM* rm, IDirect3DRMFrame* parent, bool merged) {
    RefPtr<IDirect3DRMMeshBuilder> all;
    if (merged) rm->CreateMeshBuilder(all.Put());
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            if (merged) {
                AppendCube(all->MutableData(), CellX(i), CellY(j), kDepth);
                continue;
            }
            RefPtr<IDirect3DRMFrame> f;
            RefPtr<IDirect3DRMMeshBuilder> b;
            rm->CreateFrame(parent, f.Put());
            f->SetPosition(nullptr, CellX(i), CellY(j), kDepth);
            rm->CreateMeshBuilder(b.Put());
            AppendCube(b->MutableData(), 0, 0, 0);
            b->Changed();
            f->AddVisual(b.Get());
        }
    if (merged) {
        all->Changed();
        parent->AddVisual(all.Get());
    }
}

}  // namespace manymesh
