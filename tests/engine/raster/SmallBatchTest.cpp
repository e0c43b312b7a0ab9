// Scenes of thousands of small meshes are drawn through merged batches: the
// picture must be the one the meshes give drawn one by one, on any number
// of threads, and stay so after any edit (a moved frame, a changed mesh, a
// mesh that can no longer be merged, a deleted frame).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "Stage.h"
#include "engine/Device.h"
#include "engine/MeshData.h"
#include "engine/raster/DeviceState.h"
#include "engine/raster/SceneRenderer.h"

namespace {

using stage::Stage;

constexpr int kWidth = 96, kHeight = 72;

// A tetrahedron with a normal per face, clockwise seen from outside.
RefPtr<IDirect3DRMMeshBuilder> Tetra(IDirect3DRM* rm, D3DCOLOR color) {
    RefPtr<IDirect3DRMMeshBuilder> b;
    rm->CreateMeshBuilder(b.Put());
    MeshData& d = b->MutableData();
    d.positions = {{0, 0.4f, 0}, {0.35f, -0.2f, -0.2f}, {-0.35f, -0.2f, -0.2f}, {0, -0.2f, 0.35f}};
    const std::uint32_t faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    d.faceStart = {0};
    for (int f = 0; f < 4; ++f) {
        const D3DVECTOR& a = d.positions[faces[f][0]];
        const D3DVECTOR& p = d.positions[faces[f][1]];
        const D3DVECTOR& q = d.positions[faces[f][2]];
        const float u[3] = {p.x - a.x, p.y - a.y, p.z - a.z}, v[3] = {q.x - a.x, q.y - a.y, q.z - a.z};
        D3DVECTOR n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        d.normals.push_back({-n.x / len, -n.y / len, -n.z / len});
        for (std::uint32_t k : faces[f]) {
            d.cornerVertex.push_back(k);
            d.cornerNormal.push_back(static_cast<std::uint32_t>(f));
        }
        d.faceStart.push_back(static_cast<std::uint32_t>(d.cornerVertex.size()));
        d.faceColor.push_back(color);
        d.faceMaterial.push_back(f == 1 ? 0 : MeshData::kNoIndex);
        d.faceTexture.push_back(MeshData::kNoIndex);
    }
    RefPtr<IDirect3DRMMaterial> shiny;
    rm->CreateMaterial(8, shiny.Put());
    d.materials.push_back(shiny);
    b->Changed();
    return b;
}

// 1,600 tetrahedra on frames of their own, turned and scaled at random,
// every 97th mirrored and the first shown in two frames (both drawn on
// their own), lit by a point and a directional light.
struct Crowd {
    Stage s{kWidth, kHeight};
    RefPtr<IDirect3DRMFrame> group;  // holds every tetrahedron's frame
    std::vector<RefPtr<IDirect3DRMFrame>> frames;
    std::vector<RefPtr<IDirect3DRMMeshBuilder>> meshes;

    // shared: one tetrahedron shown in every frame, as a scene of many
    // copies of one model is.
    explicit Crowd(D3DRMRENDERQUALITY quality, bool shared = false) {
        s.device->SetQuality(quality);
        s.device->SetDither(0);
        s.Light(s.root.Get(), D3DRMLIGHT_AMBIENT, 0.3f, 0.3f, 0.3f);
        RefPtr<IDirect3DRMFrame> lamp = s.Frame();
        lamp->SetPosition(nullptr, 2, 3, 2);
        s.Light(lamp.Get(), D3DRMLIGHT_POINT, 0.8f, 0.7f, 0.6f);
        s.Light(s.root.Get(), D3DRMLIGHT_DIRECTIONAL, 0.4f, 0.4f, 0.5f);
        group = s.Frame();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> unit(-1, 1);
        for (int i = 0; i < 1600; ++i) {
            RefPtr<IDirect3DRMFrame> f = s.Frame(group.Get());
            const float scale = i % 97 == 0 ? -1.0f : 0.6f + 0.4f * std::fabs(unit(rng));
            const D3DRMMATRIX4D m = {{scale, 0, 0, 0}, {0, std::fabs(scale), 0, 0}, {0, 0, std::fabs(scale), 0},
                                     {unit(rng) * 4, unit(rng) * 3, 6 + 3 * std::fabs(unit(rng)), 1}};
            f->AddTransform(D3DRMCOMBINE_REPLACE, m);
            f->AddRotation(D3DRMCOMBINE_BEFORE, unit(rng), unit(rng), 1, unit(rng) * 3);
            RefPtr<IDirect3DRMMeshBuilder> t =
                shared && i > 0 ? meshes[0]
                                : Tetra(s.rm.Get(), 0xFF000000u | static_cast<D3DCOLOR>(i * 2654435761u & 0xFFFFFFu));
            f->AddVisual(t.Get());
            frames.push_back(f);
            meshes.push_back(t);
        }
        if (!shared) frames[1]->AddVisual(meshes[0].Get());  // one mesh in two frames
    }
    std::vector<std::uint32_t> Pixels(bool batched) {
        raster::EnableSmallMeshBatching(batched);
        s.Render();
        raster::EnableSmallMeshBatching(true);
        std::vector<std::uint32_t> out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) out.push_back(s.Pixel(x, y));
        return out;
    }
};

// Pixels whose colour differs by more than two levels in some channel:
// merged meshes are carried into world space first, so an edge pixel may
// round the other way, but no face may change.
int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const int ca = static_cast<int>(a[i] >> shift & 0xFF), cb = static_cast<int>(b[i] >> shift & 0xFF);
            if (std::abs(ca - cb) > 2) {
                ++n;
                break;
            }
        }
    return n;
}

constexpr int kTolerated = 8;

}  // namespace

TEST(SmallMeshBatches, DrawWhatTheMeshesDrawOneByOne) {
    for (D3DRMRENDERQUALITY quality : {D3DRMRENDER_FLAT, D3DRMRENDER_GOURAUD, D3DRMRENDER_PHONG}) {
        SCOPED_TRACE(quality);
        Crowd crowd(quality);
        for (int threads : {1, 2}) {
            SCOPED_TRACE(threads);
            crowd.s.device->SetRenderThreads(threads);
            const std::vector<std::uint32_t> alone = crowd.Pixels(false);
            const DWORD aloneTriangles = crowd.s.device->GetTrianglesDrawn();
            const std::vector<std::uint32_t> batched = crowd.Pixels(true);
            EXPECT_LE(Differing(alone, batched), kTolerated);
            EXPECT_NEAR(static_cast<double>(crowd.s.device->GetTrianglesDrawn()), aloneTriangles,
                        aloneTriangles / 100.0);
        }
        crowd.s.device->SetRenderThreads(1);
        const std::vector<std::uint32_t> one = crowd.Pixels(true);
        crowd.s.device->SetRenderThreads(2);
        EXPECT_EQ(crowd.Pixels(true), one);
    }
}

// Each edit is drawn by the batches kept from the frame before (the
// batched frame comes first), then compared with the meshes drawn alone.
TEST(SmallMeshBatches, FollowEveryEdit) {
    Crowd crowd(D3DRMRENDER_GOURAUD);
    crowd.s.device->SetRenderThreads(2);
    const struct {
        const char* name;
        std::function<void(Crowd&)> edit;
    } kEdits[] = {
        {"frame moved", [](Crowd& c) { c.frames[800]->SetPosition(nullptr, 0, 0, 5); }},
        {"every frame turned with their parent",
         [](Crowd& c) { c.group->AddRotation(D3DRMCOMBINE_AFTER, 0, 0, 1, 0.3f); }},
        {"vertex moved",
         [](Crowd& c) {
             MeshData& d = c.meshes[801]->MutableData();
             d.positions[0].y += 2;
             c.meshes[801]->Changed();
         }},
        {"face colour", [](Crowd& c) { c.meshes[802]->SetColor(0xFFFFFFFFu); }},
        {"a mesh shown in two frames", [](Crowd& c) { c.meshes[0]->SetColor(0xFFFFFFFFu); }},
        {"normals dropped, so drawn alone",
         [](Crowd& c) {
             MeshData& d = c.meshes[803]->MutableData();
             d.cornerNormal.clear();
             c.meshes[803]->Changed();
         }},
        {"frame deleted",
         [](Crowd& c) {
             c.group->DeleteChild(c.frames[804].Get());
             c.frames[804] = nullptr;
         }},
        {"many meshes changed",
         [](Crowd& c) {
             for (int i = 0; i < 1600; i += 3) c.meshes[static_cast<std::size_t>(i)]->SetColor(0xFF20E020u);
         }},
    };
    for (const auto& e : kEdits) {
        SCOPED_TRACE(e.name);
        crowd.Pixels(true);
        e.edit(crowd);
        const std::vector<std::uint32_t> batched = crowd.Pixels(true);
        EXPECT_LE(Differing(crowd.Pixels(false), batched), kTolerated);
        EXPECT_NE(batched, std::vector<std::uint32_t>(batched.size(), batched[0]));
    }
}

// A redraw builds nothing and an edit rebuilds only the batch it touches;
// a mesh shown in every frame is drawn without batches (it stays in the
// cache as it is, and copies of it would only take memory).
TEST(SmallMeshBatches, RebuildOnlyWhatAnEditTouches) {
    Crowd crowd(D3DRMRENDER_FLAT);
    const raster::SceneRenderer& renderer = *crowd.s.device->State().renderer;
    crowd.Pixels(true);
    const std::uint64_t built = renderer.BatchesBuilt();
    EXPECT_GT(built, 5u);
    crowd.Pixels(true);
    EXPECT_EQ(renderer.BatchesBuilt(), built);
    crowd.frames[800]->SetPosition(nullptr, 0, 0, 5);
    crowd.Pixels(true);
    EXPECT_EQ(renderer.BatchesBuilt(), built + 1);
    crowd.meshes[801]->SetColor(0xFFFFFFFFu);
    crowd.Pixels(true);
    EXPECT_EQ(renderer.BatchesBuilt(), built + 2);

    Crowd copies(D3DRMRENDER_FLAT, true);
    const std::vector<std::uint32_t> batched = copies.Pixels(true);
    EXPECT_EQ(copies.s.device->State().renderer->BatchesBuilt(), 0u);
    EXPECT_EQ(copies.Pixels(false), batched);
}
