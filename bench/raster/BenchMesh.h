#pragma once
// The benchmark's test mesh: a UV sphere of about the requested number of
// triangles, with normals and texture coordinates, plus the matrix that
// takes it to the viewport's homogeneous screen coordinates.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

struct BenchMesh {
    std::vector<float> positions;  // xyz per vertex
    std::vector<float> normals;    // xyz per vertex
    std::vector<float> uvs;        // uv per vertex
    std::vector<std::uint32_t> indices;  // three per triangle, clockwise from outside
    std::vector<std::uint32_t> colors;   // 0xAARRGGBB per vertex, or empty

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

    // A torus of rings x sides vertices and twice as many triangles (no seam
    // duplicates), major radius R, tube radius r, its axis tilted from y
    // towards -z by `tilt` radians so both the hole and the far side show,
    // centred at (0, 0, cz).
    static BenchMesh Torus(int rings, int sides, float R, float r, float tilt, float cz) {
        BenchMesh m;
        const float pi = 3.14159265358979f, ct = std::cos(tilt), st = std::sin(tilt);
        for (int j = 0; j < rings; ++j)
            for (int i = 0; i < sides; ++i) {
                const float u = 2 * pi * static_cast<float>(j) / static_cast<float>(rings);
                const float v = 2 * pi * static_cast<float>(i) / static_cast<float>(sides);
                const float n[3] = {std::cos(v) * std::cos(u), std::sin(v), std::cos(v) * std::sin(u)};
                const float p[3] = {(R + r * std::cos(v)) * std::cos(u), r * n[1], (R + r * std::cos(v)) * std::sin(u)};
                m.positions.insert(m.positions.end(), {p[0], p[1] * ct - p[2] * st, p[1] * st + p[2] * ct + cz});
                m.normals.insert(m.normals.end(), {n[0], n[1] * ct - n[2] * st, n[1] * st + n[2] * ct});
                m.uvs.insert(m.uvs.end(), {static_cast<float>(j) / static_cast<float>(rings) * 16,
                                           static_cast<float>(i) / static_cast<float>(sides) * 4});
            }
        auto at = [&](int j, int i) { return static_cast<std::uint32_t>((j % rings) * sides + i % sides); };
        for (int j = 0; j < rings; ++j)
            for (int i = 0; i < sides; ++i)
                m.indices.insert(m.indices.end(),
                                 {at(j, i), at(j, i + 1), at(j + 1, i + 1), at(j, i), at(j + 1, i + 1), at(j + 1, i)});
        m.OrientOutwards();
        return m;
    }

    // Appends another mesh's vertices and triangles.
    void Append(const BenchMesh& o) {
        const auto base = static_cast<std::uint32_t>(positions.size() / 3);
        positions.insert(positions.end(), o.positions.begin(), o.positions.end());
        normals.insert(normals.end(), o.normals.begin(), o.normals.end());
        uvs.insert(uvs.end(), o.uvs.begin(), o.uvs.end());
        colors.insert(colors.end(), o.colors.begin(), o.colors.end());
        for (std::uint32_t i : o.indices) indices.push_back(base + i);
    }

    // Every vertex the one colour.
    void Paint(std::uint32_t argb) { colors.assign(positions.size() / 3, argb); }

private:
    // Reverses every triangle when the first one winds against its normal:
    // front faces have (p1 - p0) x (p2 - p0) along the outward normal.
    void OrientOutwards() {
        const float* p0 = &positions[indices[0] * 3];
        const float* p1 = &positions[indices[1] * 3];
        const float* p2 = &positions[indices[2] * 3];
        const float* n = &normals[indices[0] * 3];
        const float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const float b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        if (c[0] * n[0] + c[1] * n[1] + c[2] * n[2] >= 0) return;
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) std::swap(indices[t + 1], indices[t + 2]);
    }
};
