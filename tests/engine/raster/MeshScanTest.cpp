// The one pass over a mesh's arrays after a load must reach every element
// whichever thread's share it falls in, and give the same answers on one
// thread as on several.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "engine/MeshData.h"
#include "engine/raster/SceneRendererScan.h"

namespace {

using raster::MeshScan;
using raster::ScanMesh;

// A strip of triangles with plain corners, one material, one colour, and
// enough corners to be split over the threads.
MeshData Strip(std::size_t faces) {
    MeshData d;
    const std::size_t nv = faces + 2;
    for (std::size_t i = 0; i < nv; ++i) {
        const float x = static_cast<float>(i % 1000) * 0.001f;
        d.positions.push_back({x, static_cast<float>(i % 2), 1.0f + x});
        d.normals.push_back({0, 0, -1});
    }
    d.faceStart.push_back(0);
    for (std::size_t f = 0; f < faces; ++f) {
        for (std::size_t k = 0; k < 3; ++k) {
            d.cornerVertex.push_back(static_cast<std::uint32_t>(f + k));
            d.cornerNormal.push_back(static_cast<std::uint32_t>(f + k));
        }
        d.faceStart.push_back(static_cast<std::uint32_t>(d.cornerVertex.size()));
        d.faceColor.push_back(0xFF808080u);
        d.faceMaterial.push_back(3);
        d.faceTexture.push_back(MeshData::kNoIndex);
    }
    return d;
}

constexpr std::size_t kFaces = 40000;  // 120,000 corners

TEST(MeshScan, OneOddElementAnywhereIsFoundOnAnyThreadCount) {
    struct Case {
        const char* name;
        std::function<void(MeshData&, std::size_t at)> spoil;
        bool oneMaterial, plainCorners, oneColor;
    };
    const Case cases[] = {
        {"material", [](MeshData& d, std::size_t f) { d.faceMaterial[f] = 4; }, false, true, true},
        {"colour", [](MeshData& d, std::size_t f) { d.faceColor[f] = 0xFF808081u; }, true, true, false},
        {"normal index", [](MeshData& d, std::size_t f) { d.cornerNormal[3 * f + 2] = 0; }, true, false, true},
        {"vertex out of range",
         [](MeshData& d, std::size_t f) { d.cornerVertex[3 * f + 1] = static_cast<std::uint32_t>(d.positions.size()); },
         true, false, true},
    };
    for (const Case& c : cases)
        for (std::size_t at : {std::size_t{0}, kFaces / 2 - 1, kFaces / 2 + 1, kFaces - 1})
            for (int threads : {1, 2, 4}) {
                SCOPED_TRACE(std::string(c.name) + " at face " + std::to_string(at) + ", threads " +
                             std::to_string(threads));
                MeshData d = Strip(kFaces);
                c.spoil(d, at);
                const MeshScan s = ScanMesh(d, threads);
                EXPECT_EQ(s.oneMaterial, c.oneMaterial);
                EXPECT_EQ(s.plainCorners, c.plainCorners);
                EXPECT_EQ(s.oneColor, c.oneColor);
            }
}

TEST(MeshScan, ShortTablesAndMissingNormals) {
    MeshData d = Strip(kFaces);
    EXPECT_TRUE(ScanMesh(d, 2).plainCorners);
    d.normals.pop_back();  // normals no longer cover the vertices
    EXPECT_FALSE(ScanMesh(d, 2).plainCorners);
    d.cornerNormal.clear();  // no normals at all: only the range counts
    EXPECT_TRUE(ScanMesh(d, 2).plainCorners);

    // Faces past the material list have none: one material only if that is none.
    d.faceMaterial.pop_back();
    EXPECT_FALSE(ScanMesh(d, 2).oneMaterial);
    d.faceMaterial.assign(kFaces - 1, MeshData::kNoIndex);
    EXPECT_TRUE(ScanMesh(d, 2).oneMaterial);
    // Faces past the colour table are white.
    d.faceColor.pop_back();
    EXPECT_FALSE(ScanMesh(d, 2).oneColor);
    d.faceColor.assign(kFaces - 1, 0xFFFFFFFFu);
    EXPECT_TRUE(ScanMesh(d, 2).oneColor);
}

TEST(MeshScan, BoxReachesEveryVertexAndIgnoresNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Extremes at the first vertex, inside each share, and in the last few
    // vertices, which are not a whole group of four.
    for (std::size_t at : {std::size_t{0}, std::size_t{5}, (kFaces + 2) / 2 + 3, kFaces + 1})
        for (int threads : {1, 2}) {
            SCOPED_TRACE("extreme vertex " + std::to_string(at) + ", threads " + std::to_string(threads));
            MeshData d = Strip(kFaces);
            d.positions[at] = {-7, 9, -3};
            d.positions[at == 5 ? 6 : 5] = {nan, nan, nan};
            d.positions[at == 0 ? 1 : at - 1].z = 11;
            const MeshScan s = ScanMesh(d, threads);
            EXPECT_EQ(s.boxMin[0], -7);
            EXPECT_EQ(s.boxMax[1], 9);
            EXPECT_EQ(s.boxMin[2], -3);
            EXPECT_EQ(s.boxMax[2], 11);
            EXPECT_EQ(s.boxMax[0], 999 * 0.001f);
            EXPECT_EQ(s.boxMin[1], 0);
        }
}

}  // namespace
