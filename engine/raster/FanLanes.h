#pragma once
// The fans of a run of a mesh's faces, triangle by triangle in order, as
// binning and the plain face stage both take them: triangles inside every
// clip plane wait in eights, classified together; a triangle crossing a
// clip plane first hands over those waiting, so scene order holds.
#include <cstddef>
#include <cstdint>

#include "engine/MeshData.h"
#include "engine/raster/BinLanes.h"

namespace raster {

// Up to eight triangles waiting: their corners, faces and fan corners.
struct FanLanes {
    const Screen4* corner[3][kBinLanes];
    std::size_t face[kBinLanes];
    std::uint32_t fan[kBinLanes];
    int count = 0;

    // Classifies the waiting lanes (the unused ones repeat lane 0) and
    // empties the batch; returns the mask of the lanes used.
    int Classify(const LaneView& view, LaneBins* q) {
        for (int lane = count; lane < kBinLanes; ++lane)
            for (int c = 0; c < 3; ++c) corner[c][lane] = corner[c][0];
        ClassifyLanes(corner, view, q);
        const int used = (1 << count) - 1;
        count = 0;
        return used;
    }
};

// Faces [f0, f1) of d, pairs from `corners` offset by base into codes and
// screen: flush(lanes) when eight wait and at the end, clipped(face, fan
// corner) for each triangle crossing a clip plane (those wholly outside one
// are left out).
template <class Flush, class Clipped>
void WalkFanLanes(const MeshData& d, const std::uint32_t* corners, std::size_t base, std::size_t f0, std::size_t f1,
                  const std::uint8_t* codes, const Screen4* screen, FanLanes& lanes, Flush&& flush,
                  Clipped&& clipped) {
    for (std::size_t f = f0; f < f1; ++f) {
        const std::uint32_t b = d.faceStart[f], e = d.faceStart[f + 1];
        if (e < b + 3) continue;
        const std::size_t p0 = base + corners[b];
        for (std::uint32_t i = b + 1; i + 1 < e; ++i) {
            const std::size_t p1 = base + corners[i], p2 = base + corners[i + 1];
            const unsigned c0 = codes[p0], c1 = codes[p1], c2 = codes[p2];
            if ((c0 | c1 | c2) == 0) {
                const int n = lanes.count++;
                lanes.corner[0][n] = &screen[p0], lanes.corner[1][n] = &screen[p1], lanes.corner[2][n] = &screen[p2];
                lanes.face[n] = f, lanes.fan[n] = i;
                if (lanes.count == kBinLanes) flush(lanes);
            } else if ((c0 & c1 & c2) == 0) {
                if (lanes.count > 0) flush(lanes);
                clipped(f, i);
            }
        }
    }
    if (lanes.count > 0) flush(lanes);
}

}  // namespace raster
