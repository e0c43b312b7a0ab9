#pragma once
// The benchmark's test mesh: a UV sphere of about the requested number of
// triangles, with normals and texture coordinates, plus the matrix that
// takes it to the viewport's homogeneous screen coordinates.
#include <cmath>
#include <cstdint>
#include <vector>

struct BenchMesh {
    std::vector<float> positions;  // xyz per vertex
    std::vector<float> normals;    // xyz per vertex
    std::vector<float> uvs;        // uv per vertex
    std::vector<std::uint32_t> indices;  // three per triangle, clockwise from outside

    std::size_t Triangles() const { return indices.size() / 3; }

    // 2 * slices * stacks triangles (the pole rows included, degenerate there).
    static BenchMesh Sphere(int slices, int stacks, float radius, float cz) {
        BenchMesh m;
        const float pi = 3.14159265358979f;
        for (int j = 0; j <= stacks; ++j)
            for (int i = 0; i <= slices; ++i) {
                const float th = pi * static_cast<float>(j) / static_cast<float>(stacks);
                const float ph = 2 * pi * static_cast<float>(i) / static_cast<float>(slices);
                const float x = std::sin(th) * std::cos(ph), y = std::cos(th), z = std::sin(th) * std::sin(ph);
                m.positions.insert(m.positions.end(), {radius * x, radius * y, radius * z + cz});
                m.normals.insert(m.normals.end(), {x, y, z});
                m.uvs.insert(m.uvs.end(), {static_cast<float>(i) / static_cast<float>(slices) * 8,
                                           static_cast<float>(j) / static_cast<float>(stacks) * 4});
            }
        for (int j = 0; j < stacks; ++j)
            for (int i = 0; i < slices; ++i) {
                const std::uint32_t a = static_cast<std::uint32_t>(j * (slices + 1) + i);
                const std::uint32_t c = a + static_cast<std::uint32_t>(slices + 1);
                m.indices.insert(m.indices.end(), {a, a + 1, c + 1, a, c + 1, c});
            }
        return m;
    }
};
