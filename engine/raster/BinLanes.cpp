/*
 * Picks the classifier: on x86 with SSE2, the AVX2 build where the processor has it, else two SSE2
 * halves; other targets send every lane to the scalar path.
 */
#include "engine/raster/BinLanes.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include "engine/raster/BinLanesSse2.h"
#include "engine/raster/CpuFeatures.h"

namespace raster {

// Cleared once here because each half ORs its bits in.
void ClassifyEightSse2(const Screen4* const corner[3][8], const LaneView& view, LaneBins* out) {
    out->drawn = out->scalar = out->check = out->rows = 0;
    ClassifyFour(corner, 0, view, out);
    ClassifyFour(corner, 4, view, out);
}

void ClassifyLanes(const Screen4* const corner[3][kBinLanes], const LaneView& view, LaneBins* out) {
    static const auto classify = CpuHasAvx2() ? ClassifyEightAvx2 : ClassifyEightSse2;
    classify(corner, view, out);
}

}  // namespace raster
#else
namespace raster {

void ClassifyLanes(const Screen4* const[3][kBinLanes], const LaneView&, LaneBins* out) {
    *out = LaneBins{};
    // All eight bits: bin each triangle one at a time.
    out->scalar = (1 << kBinLanes) - 1;
}

}  // namespace raster
#endif
