#pragma once
// The face chooser of the right-button click: among a builder's faces, the
// one nearest to the viewer whose outline on the screen contains a pixel.
// Qt-free: it works on engine objects and screen pixels only.
#include <cstdint>

#include "engine/Engine.h"

struct TPixel {
    std::int32_t x = 0, y = 0;
};

// Whether pixel (x, y) lies inside the polygon of n points under the winding
// fill rule (self-overlapping parts count once, holes of opposite winding
// are out). A pixel is the unit square to the right of and below its
// integer point, sampled at its centre, so a polygon covers the pixels of
// its left and top edges and not those of its right and bottom edges.
bool PolygonContains(const TPixel* points, int n, int x, int y);

// The face of `faces` nearest to the viewer at device pixel (x, y) of
// viewport, the faces' coordinates being those of frame: each face's
// corners are projected to pixels (truncated; a corner at the camera's
// plane counts as pixel (0, 0)), faces with fewer than three corners and
// those whose polygon does not contain the pixel are passed over, and the
// others are compared by the screen depth, at the pixel, of the plane
// through their first three projected corners. A face whose first three
// corners project onto one line has no such plane: it gets an infinite
// depth and so never wins, and the faces after it are compared as usual.
// Null when viewport, frame or faces is null, the array is empty or no face
// contains the pixel. A projection the engine refuses (front plane not in
// front of the back plane) is an internal error: it is reported through
// ReportFailure and the search ends with null.
RefPtr<IDirect3DRMFace> SelectFace(IDirect3DRMViewport* viewport, IDirect3DRMFrame* frame,
                                   IDirect3DRMFaceArray* faces, int x, int y);
