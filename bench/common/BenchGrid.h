#pragma once
// The faces of a benchmark grid: side x side quads over the (side + 1)^2
// vertices a builder holds row by row, two triangles each.
#include "engine/MeshBuilder.h"

// `reversed` turns every triangle the other way round, for grids seen from
// the other side.
inline void AddGridFaces(IDirect3DRMMeshBuilder* b, int side, bool reversed = false) {
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const DWORD a = j * (side + 1) + i, c = a + side + 1;
            const DWORD t1[3] = {a, c, a + 1}, t2[3] = {a + 1, c, c + 1};
            const DWORD r1[3] = {a, a + 1, c}, r2[3] = {a + 1, c + 1, c};
            b->AddFaceIndices(3, reversed ? r1 : t1, nullptr, nullptr);
            b->AddFaceIndices(3, reversed ? r2 : t2, nullptr, nullptr);
        }
}
