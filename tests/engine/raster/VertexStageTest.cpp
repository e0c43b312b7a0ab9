// The vertex stage takes pairs four at a time: every pair, wherever it falls
// in a group of four or in the tail after the last group, must come out to
// the bit as transforming, clipping and lighting it on its own does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/MeshData.h"
#include "engine/raster/SceneRenderer.h"
#include "engine/raster/SceneRendererStages.h"

namespace {

using namespace raster;

// Compares raw bit patterns instead of using ==, so results must match to the bit: a NaN equals a
// NaN with the same bits, and +0 and -0 count as different.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Holds eleven pairs with two lights and one material. Starting at pair 0 that is two groups of
// four plus a tail of three; from pair 1 it is two groups plus two; from pair 6 it is one group
// plus one.
struct Fixture {
    MeshData data;
    MeshCache cache;
    LightSet lights;
    std::vector<MaterialParams> materials{MaterialParams{}};
    MeshJob job;
    StageSettings settings;
    VertexBuffers out;

    Fixture() {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Inside the view, behind the camera, past the far plane, far off to
        // the side; normals facing the lights, away from them, of zero
        // length, unnormalised and not a number.
        const D3DVECTOR positions[] = {{0, 0, 5},   {1, -1, 4},  {0, 0, -2},  {2, 1, 6},     {0, 0, 500},
                                       {9e4f, 0, 3}, {-1, 2, 7}, {0.5f, 0.5f, 2}, {0, -3, 9}, {3, 3, 3},
                                       {-2, 0, 5}};
        // Normal p goes with position p, because the check reads data.normals[p] for
        // data.positions[p].
        const D3DVECTOR normals[] = {{0, 0, -1}, {0, 0, 1},  {1, 0, 0}, {0, 0, 0},  {0, 3, -4}, {nan, 0, 0},
                                     {0, -1, 0}, {0.2f, 0.3f, -1}, {-1, 0, 0}, {0, 1, 0}, {0.6f, -0.8f, 0}};
        for (const D3DVECTOR& p : positions) data.positions.push_back(p);
        for (const D3DVECTOR& n : normals) data.normals.push_back(n);
        cache.identity = true;
        cache.pairCount = data.positions.size();
        // The pointer is taken only after all the push_back calls, since growing the vector could
        // move its storage and leave an earlier pointer dangling.
        cache.normals = data.normals.data();
        cache.sharedMaterial = MeshData::kNoIndex;

        lights.ambient[0] = 0.1f, lights.ambient[1] = 0.2f, lights.ambient[2] = 0.3f;
        LightSource a, b;
        a.direction[0] = 0.3f, a.direction[1] = -0.5f, a.direction[2] = 0.81f;
        a.color[0] = 0.9f, a.color[1] = 0.7f, a.color[2] = 0.5f;
        b.direction[0] = -0.6f, b.direction[1] = 0, b.direction[2] = -0.8f;
        b.color[0] = 0.25f, b.color[1] = 0.5f, b.color[2] = 1;
        lights.lights = {a, b};
        materials[0].emissive[0] = 0.05f;

        // The job points into this object's own members, so a copied Fixture would still point at
        // the original's data.
        job.data = &data;
        job.cache = &cache;
        job.lights = &lights;
        job.pairCount = cache.pairCount;
        // Outputs land in slot pairBase + p, so a stage that mixed up pair numbers with slots
        // would write and be checked at the wrong place.
        job.pairBase = 3;  // not the start of the buffers
        job.smoothReady = true;
        // Unlit, the expected colour is this base unchanged; lit, it scales the first light
        // triple.
        job.readyBase[0] = 0.9f, job.readyBase[1] = 0.6f, job.readyBase[2] = 0.3f;
        // A perspective-like matrix with a rotation and scale in it.
        const float m[16] = {300, 10, 0, 0, -12, 280, 0, 0, 320, 240, 1.01f, 1, 5, -7, -0.1f, 0};
        job.mvp = Mat4::From(m);
        const float n[3][3] = {{0.9f, 0.1f, 0}, {-0.1f, 0.95f, 0.05f}, {0, -0.05f, 1.1f}};
        std::memcpy(job.normalMatrix, n, sizeof n);
        settings.pairLit = true;
        // Sizes the buffers for 3 + 11 = 14 slots, so every slot from pairBase to the last pair
        // exists.
        out.Reserve(job.pairBase + job.pairCount, 0, settings, true);
    }
};

TEST(VertexStage, FourAtATimeMatchesOnePairAtATime) {
    for (bool lit : {true, false})
        for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{6}}) {
            SCOPED_TRACE(testing::Message() << (lit ? "lit" : "unlit") << ", from pair " << from);
            Fixture f;
            f.settings.pairLit = lit;
            // Pairs before `from` are neither processed nor checked.
            RunVertexStage(f.job, f.settings, f.materials.data(), f.out, from, f.job.pairCount);
            for (std::size_t p = from; p < f.job.pairCount; ++p) {
                SCOPED_TRACE(testing::Message() << "pair " << p);
                const std::size_t at = f.job.pairBase + p;
                const D3DVECTOR& v = f.data.positions[p];
                const float pos[3] = {v.x, v.y, v.z};
                float h[4];
                TransformPoint(f.job.mvp, pos, h);
                const unsigned code = Outcode(h[0], h[1], h[2], h[3]);
                // Outcodes are asserted first; screen values are compared only for pairs inside
                // every plane (code 0).
                ASSERT_EQ(f.out.codes[at], code);
                if (code == 0) {
                    // The reference takes one reciprocal and multiplies by it, so the stage must
                    // divide the same way to match bit for bit.
                    const float iw = 1.0f / h[3];
                    EXPECT_TRUE(SameBits(f.out.screen[at].x, h[0] * iw));
                    EXPECT_TRUE(SameBits(f.out.screen[at].y, h[1] * iw));
                    EXPECT_TRUE(SameBits(f.out.screen[at].z, h[2] * iw));
                    EXPECT_TRUE(SameBits(f.out.screen[at].iw, iw));
                }
                float expected[3];
                if (lit) {
                    float n[3], l[6];
                    const float wp[3] = {0, 0, 0};
                    TransformNormal(f.job.normalMatrix, f.data.normals[p], n);
                    // Fills two triples: l[0..2] is scaled by readyBase and l[3..5] is added on
                    // top, after the emissive term.
                    EvaluateLights(f.lights, f.materials[0], n, wp, l, l + 3);
                    for (int i = 0; i < 3; ++i)
                        expected[i] = f.materials[0].emissive[i] + f.job.readyBase[i] * l[i] + l[3 + i];
                } else {
                    std::copy(f.job.readyBase, f.job.readyBase + 3, expected);
                }
                // Colours are stored as three floats per slot, so pair p's channel i is at (3 + p)
                // * 3 + i.
                for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameBits(f.out.color[at * 3 + i], expected[i])) << i;
            }
        }
}

}  // namespace
