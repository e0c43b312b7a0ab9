/*
 * Builds shared fixtures for the X-file tests: Cube fills a MeshData with a textured two-material
 * cube, ParseError turns a parser rejection into its message, ReadFile reads a file back as raw
 * bytes, and TempPath names a per-process scratch path.
 */
#include "XofTestUtil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/Material.h"

namespace xoftest {

MeshData Cube() {
    MeshData d;
    // Bits 0, 1 and 2 of i give x, y and z, so vertex 5 (binary 101) sits at (1, 0, 1).
    for (int i = 0; i < 8; ++i)
        d.positions.push_back({static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1), static_cast<float>((i >> 2) & 1)});
    const std::uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    const D3DVECTOR normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    // faceStart holds running corner offsets, ending 0, 4, 8, ..., 24, so face f spans corners
    // faceStart[f] up to faceStart[f+1].
    d.faceStart.push_back(0);
    for (int f = 0; f < 6; ++f) {
        d.normals.push_back(normals[f]);
        for (std::uint32_t v : quads[f]) {
            d.cornerVertex.push_back(v);
            d.cornerNormal.push_back(static_cast<std::uint32_t>(f));
        }
        d.faceStart.push_back(static_cast<std::uint32_t>(d.cornerVertex.size()));
    }
    for (int i = 0; i < 8; ++i) d.texcoords.push_back({0.125f * static_cast<float>(i), 1.0f - 0.25f * static_cast<float>(i & 3)});
    auto red = RefPtr<IDirect3DRMMaterial>::Adopt(new IDirect3DRMMaterial(5.0f));
    red->SetSpecular(0.5f, 0.25f, 1.0f);
    auto blue = RefPtr<IDirect3DRMMaterial>::Adopt(new IDirect3DRMMaterial(20.0f));
    blue->SetEmissive(0.0f, 0.0f, 0.5f);
    d.materials = {red, blue};
    // Face 3, whose normal is (0, 1, 0), takes the second material and the blue colour; every
    // other face takes the first material and red.
    d.faceMaterial = {0, 0, 0, 1, 0, 0};
    d.faceColor = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u, 0xFFFF0000u};
    d.faceTexture.assign(6, MeshData::kNoIndex);
    return d;
}

std::string ParseError(const std::string& bytes) {
    xof::XofDocument doc;
    try {
        Parse(bytes, doc);
    } catch (const xof::XofFailure& f) {
        // An empty message becomes a placeholder, so a failure never looks like the empty success
        // result.
        return f.message.empty() ? "(empty message)" : f.message;
    }
    return "";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TempPath(const std::string& name) {
    // The process id keeps paths from concurrent test runs apart.
    return ::testing::TempDir() + "xof_" + std::to_string(::getpid()) + "_" + name;
}

}  // namespace xoftest
