#pragma once
// An independent check of our rasterizer against Mesa's llvmpipe: the same
// meshes, camera, viewport and size drawn unlit by both, each surface in a
// colour of its own, must cover the same pixels and show the same surface in
// front, but for a few pixels along edges and where surfaces cross (the two
// snap vertices to different sub-pixel grids, and llvmpipe's depth has 24
// bits where ours is a float).
#include <cstdint>
#include <vector>

#include "engine/Types.h"

class GlesRenderer;

struct PeerComparison {
    long covered = 0;    // pixels covered in either image
    long coverage = 0;   // covered in one image only
    long front = 0;      // covered in both, by different surfaces
    long offEdge = 0;    // differing pixels not next to an edge or crossing in both images
    // Differing pixels per covered pixel.
    double DifferingShare() const { return covered ? static_cast<double>(coverage + front) / static_cast<double>(covered) : 0; }
    // The check's verdict: at most 0.1% differ, all of them along edges.
    bool Agrees() const { return covered > 0 && DifferingShare() <= 0.001 && offEdge == 0; }
};

// Compares two images of width x height (0xAARRGGBB, top row first) whose
// pixels are black background or one of the surfaces' pure paints.
PeerComparison ComparePeerImages(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int width,
                                 int height);

struct PeerCase {
    const char* name;
    int width, height;
    int rings;           // the torus has rings x rings vertices
    DWORD quality;       // ours: D3DRMRENDER_UNLITFLAT, or unlit Gouraud
};

// The cases the test and the benchmark run: coarse triangles of a few
// pixels each, flat and Gouraud; then 2M triangles at 1920 x 1080, most
// smaller than a pixel.
const std::vector<PeerCase>& PeerCases();

// Draws a tilted red torus crossed by a green sphere with both renderers and
// compares them; false when our side cannot be set up.
bool RunPeerCase(GlesRenderer& gl, const PeerCase& c, PeerComparison* out);
