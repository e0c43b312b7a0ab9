#pragma once
// Face lists of binary (or read-ahead) integers four triangles at a time:
// nearly every face of a large mesh is a triangle, "3, a, b, c", and four of
// them are checked and copied with a few vector operations. Each call either
// takes all four faces or writes nothing, leaving anything else to the
// face-by-face reading, which also reports the faults.
#include <cstddef>
#include <cstdint>

#include "engine/MeshData.h"

namespace xof {

// The 16 values at p, when they are four triangles with vertices below nv:
// their corners go to out[0, 12) (13 values are written) and their face
// starts, from `corners` on, to starts[0, 4).
bool TrianglesByFour(const char* p, std::uint32_t nv, std::uint32_t* out, std::uint32_t* starts,
                     std::size_t corners);

// The 16 values at p as the normal faces of mesh faces f to f + 3, when
// those are triangles and so are the normal faces, with normals below nn:
// their indices go to the faces' corners in cornerNormal.
bool NormalTrianglesByFour(const char* p, std::uint32_t nn, const MeshData& g, std::uint32_t f,
                           std::uint32_t* cornerNormal);

}  // namespace xof
