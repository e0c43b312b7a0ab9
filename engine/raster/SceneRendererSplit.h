#pragma once
// What the two ways of splitting an opaque scene over threads share
// (SceneRendererSplit.cpp by runs of items, SceneRendererRows.cpp by rows).
#include <cstddef>

#include "engine/raster/Raster.h"

namespace raster {

// How far ahead of the item being drawn its successors' data is fetched.
constexpr std::size_t kSplitFarAhead = 4, kSplitNearAhead = 2;

// Blocks of 1 << shift rows the view's rows fall in.
int ViewBlocks(const Rect& view, int shift);
// CPU time of the calling thread.
double ThreadCpuSeconds();

}  // namespace raster
