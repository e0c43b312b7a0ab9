#pragma once
// Binning's tests for eight projected triangles at once: winding and
// culling, the view test, snapping, the snapped area's sign, the box of
// pixel centres and, for boxes of four centres or fewer, the edge tests at
// those centres. What 32-bit lanes cannot settle exactly (corners outside
// the snapping range or NaN, boxes too wide for 16-bit differences) is left
// to the scalar code, so every verdict equals the one-at-a-time path.
#include <cstdint>

#include "engine/raster/Raster.h"
#include "engine/raster/SceneRendererStages.h"

namespace raster {

// Lane masks (bit n: lane n) and what the drawn lanes need.
constexpr int kBinLanes = 8;
struct LaneBins {
    int drawn;   // passed culling and the view test (lanes in `scalar` not counted)
    int scalar;  // a corner outside the snapping range or NaN: bin it one at a time
    int check;   // drawn, differences too wide for 16 bits: SnapRows decides its rows
    int rows;    // drawn, may fill rows [top, bottom] only; the other drawn lanes fill nothing
    int top[kBinLanes], bottom[kBinLanes];
    float area[kBinLanes], xmin[kBinLanes], xmax[kBinLanes];
};

struct LaneView {
    float x0, y0, x1, y1;  // the view rectangle
    float cullSign;        // culled windings have area * cullSign < 0
};

// `corner[c][lane]` points at corner c of each lane's triangle.
void ClassifyLanes(const Screen4* const corner[3][kBinLanes], const LaneView& view, LaneBins* out);

// The builds ClassifyLanes chooses from (x86 only): two halves of four
// SSE2 lanes, or eight AVX2 lanes (only where the processor has AVX2).
void ClassifyEightSse2(const Screen4* const corner[3][kBinLanes], const LaneView& view, LaneBins* out);
void ClassifyEightAvx2(const Screen4* const corner[3][kBinLanes], const LaneView& view, LaneBins* out);

}  // namespace raster
