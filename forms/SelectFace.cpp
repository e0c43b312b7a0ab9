#include "forms/SelectFace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "error/ReportFailure.h"

namespace {

const char* const kSource = ".\\FRMDESGN\\_Pick";

// Projected pixels are kept within this range, so that the doubled
// coordinates of the containment test and their products fit their types.
constexpr float kPixelLimit = 1 << 29;

// A face corner on the screen: its pixel, and its screen point (x/w, y/w,
// z/w). A corner at the camera's plane (w = 0) keeps pixel and point at 0.
struct ScreenCorner {
    TPixel pixel;
    float x = 0, y = 0, z = 0;
};

std::int32_t Truncate(float v) {
    if (std::isnan(v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

ScreenCorner ToScreen(const D3DRMVECTOR4D& s) {
    ScreenCorner c;
    if (s.w == 0.0f) return c;
    c.x = s.x / s.w;
    c.y = s.y / s.w;
    c.z = s.z / s.w;
    c.pixel = {Truncate(c.x), Truncate(c.y)};
    return c;
}

// Screen depth at pixel (x, y) of the plane through the screen points of
// three corners; +inf when they lie on one line (no plane faces the screen).
double PlaneDepth(const ScreenCorner& p0, const ScreenCorner& p1, const ScreenCorner& p2, int x,
                  int y) {
    const double x0 = p0.x, y0 = p0.y, z0 = p0.z;
    const double dx1 = p1.x - x0, dy1 = p1.y - y0, dz1 = p1.z - z0;
    const double dx2 = p2.x - x0, dy2 = p2.y - y0, dz2 = p2.z - z0;
    const double X = x - x0, Y = y - y0;
    const double denominator = dy2 * dx1 - dx2 * dy1;
    if (denominator == 0) return std::numeric_limits<double>::infinity();
    return z0 + (dx1 * dz2 * Y + dz1 * dy2 * X - dz2 * dy1 * X - dx2 * dz1 * Y) / denominator;
}

// Keeps the nearest face seen so far. Depths that are NaN never win, and
// neither do infinite ones: the first candidate must beat the largest float.
struct Nearest {
    double depth = std::numeric_limits<float>::max();
    DWORD index = 0;
    bool found = false;

    void Offer(const ScreenCorner* corners, const TPixel* pixels, int n, int x, int y, DWORD i) {
        if (!PolygonContains(pixels, n, x, y)) return;
        const double d = PlaneDepth(corners[0], corners[1], corners[2], x, y);
        if (d < depth) {
            depth = d;
            index = i;
            found = true;
        }
    }
};

// The faces of `faces` when it is a builder's own face list (face i at
// index i, as GetFaces hands it out): that builder, else null.
IDirect3DRMMeshBuilder* FaceListOwner(IDirect3DRMFaceArray* faces) {
    const DWORD n = faces->GetSize();
    RefPtr<IDirect3DRMFace> first, last;
    if (FAILED(faces->GetElement(0, first.Put())) || FAILED(faces->GetElement(n - 1, last.Put())))
        return nullptr;
    IDirect3DRMMeshBuilder* builder = first->Builder();
    if (!builder || last->Builder() != builder || first->Index() != 0 || last->Index() != n - 1 ||
        static_cast<DWORD>(builder->GetFaceCount()) != n)
        return nullptr;
    return builder;
}

// Faces are searched in runs of this many; a run whose box does not cover
// the pixel on the screen is passed over whole.
constexpr std::uint32_t kRunFaces = 256;

// The model-space box of each run of a builder's faces, for one edit
// generation of the builder. A run with a corner that is not finite gets an
// infinite box, which is never passed over.
struct RunBoxes {
    std::uint64_t generation = 0;
    std::vector<D3DRMBOX> boxes;
};

void MeasureRuns(const MeshData& d, RunBoxes& runs) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::uint32_t faces = d.FaceCount();
    runs.boxes.assign((faces + kRunFaces - 1) / kRunFaces, D3DRMBOX{{inf, inf, inf}, {-inf, -inf, -inf}});
    for (std::uint32_t f = 0; f < faces; ++f) {
        D3DRMBOX& box = runs.boxes[f / kRunFaces];
        for (std::uint32_t c = d.faceStart[f]; c < d.faceStart[f + 1]; ++c) {
            const std::uint32_t v = d.cornerVertex[c];
            if (v >= d.positions.size()) continue;
            const D3DVECTOR& p = d.positions[v];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                box = {{-inf, -inf, -inf}, {inf, inf, inf}};
                break;
            }
            box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
            box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
        }
    }
}

// Reused between calls (the GUI thread is the only caller), so a search
// allocates nothing once the buffers have grown, and a builder's runs are
// measured once per edit.
struct Scratch {
    RunBoxes runs;
    std::vector<ScreenCorner> corners;
    std::vector<TPixel> pixels;
};

Scratch& SharedScratch() {
    thread_local Scratch scratch;
    return scratch;
}

// A builder vertex projected as frame->Transform followed by
// viewport->Transform would, from the two matrices.
struct Projector {
    D3DRMMATRIX4D world;
    D3DVALUE view[4][4];

    D3DRMVECTOR4D operator()(const D3DVECTOR& p) const {
        float w[4];
        for (int j = 0; j < 4; ++j)
            w[j] = p.x * world[0][j] + p.y * world[1][j] + p.z * world[2][j] + world[3][j];
        if (w[3] != 1.0f && w[3] != 0.0f)
            for (int j = 0; j < 3; ++j) w[j] *= 1.0f / w[3];
        float h[4];
        for (int j = 0; j < 4; ++j)
            h[j] = w[0] * view[0][j] + w[1] * view[1][j] + w[2] * view[2][j] + view[3][j];
        return {h[0], h[1], h[2], h[3]};
    }
};

// Whether a face of a run with this box may cover pixel (x, y). With the
// whole box in front of the camera its image is the hull of its corners'
// images, which holds every corner pixel of the run's faces; a box reaching
// the camera's plane has no such bound.
bool RunMayCover(const Projector& project, const D3DRMBOX& box, int x, int y) {
    float x0 = std::numeric_limits<float>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
    for (int i = 0; i < 8; ++i) {
        const D3DVECTOR p{i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                          i & 4 ? box.max.z : box.min.z};
        const D3DRMVECTOR4D h = project(p);
        if (!(h.w > 0) || !std::isfinite(h.x / h.w) || !std::isfinite(h.y / h.w)) return true;
        x0 = std::min(x0, h.x / h.w);
        x1 = std::max(x1, h.x / h.w);
        y0 = std::min(y0, h.y / h.w);
        y1 = std::max(y1, h.y / h.w);
    }
    // One pixel of slack for rounding.
    return x >= Truncate(x0) - 1 && x < Truncate(x1) + 1 && y >= Truncate(y0) - 1 &&
           y < Truncate(y1) + 1;
}

// The search over a builder's geometry read in place, run by run; within a
// run that may cover the pixel, a face's polygon is tested only when the
// pixel lies within the bounds of its corners.
bool SearchBuilder(IDirect3DRMViewport* viewport, IDirect3DRMFrame* frame,
                   IDirect3DRMMeshBuilder* builder, int x, int y, Nearest& nearest) {
    // The engine refuses a projection while the planes are out of order.
    D3DRMVECTOR4D probe;
    const D3DVECTOR origin{};
    if (HRESULT hr = viewport->Transform(&probe, &origin); FAILED(hr)) {
        ReportFailure(kSource, __LINE__, hr, "HR_SUCCEEDED(hr)");
        return false;
    }
    Projector project;
    frame->WorldMatrix(project.world);
    if (!viewport->ViewMatrix(project.view)) {
        ReportFailure(kSource, __LINE__, D3DRMERR_BADOBJECT, "HR_SUCCEEDED(hr)");
        return false;
    }
    const MeshData& d = builder->Data();
    Scratch& s = SharedScratch();
    if (s.runs.generation != builder->Generation() || s.runs.generation == 0) {
        MeasureRuns(d, s.runs);
        s.runs.generation = builder->Generation();
    }
    const std::size_t nv = d.positions.size();
    const std::uint32_t faceCount = d.FaceCount();
    for (std::uint32_t run = 0; run < s.runs.boxes.size(); ++run) {
        if (!RunMayCover(project, s.runs.boxes[run], x, y)) continue;
        const std::uint32_t end = std::min(faceCount, (run + 1) * kRunFaces);
        for (std::uint32_t f = run * kRunFaces; f < end; ++f) {
            const std::uint32_t b = d.faceStart[f], e = d.faceStart[f + 1];
            if (e - b < 3) continue;
            std::int32_t x0 = std::numeric_limits<std::int32_t>::max(), x1 = -x0, y0 = x0, y1 = -x0;
            s.corners.clear();
            s.pixels.clear();
            for (std::uint32_t c = b; c < e; ++c) {
                const std::uint32_t v = d.cornerVertex[c];
                if (v >= nv) break;
                s.corners.push_back(ToScreen(project(d.positions[v])));
                const TPixel px = s.corners.back().pixel;
                s.pixels.push_back(px);
                x0 = std::min(x0, px.x);
                x1 = std::max(x1, px.x);
                y0 = std::min(y0, px.y);
                y1 = std::max(y1, px.y);
            }
            // A pixel inside the polygon has its centre inside the corners' bounds.
            if (s.pixels.size() != e - b || x < x0 || x >= x1 || y < y0 || y >= y1) continue;
            nearest.Offer(s.corners.data(), s.pixels.data(), static_cast<int>(e - b), x, y, f);
        }
    }
    return true;
}

// The search through the face objects of any array, one engine call per
// corner.
bool SearchArray(IDirect3DRMViewport* viewport, IDirect3DRMFrame* frame,
                 IDirect3DRMFaceArray* faces, int x, int y, Nearest& nearest) {
    Scratch& s = SharedScratch();
    for (DWORD i = 0; i < faces->GetSize(); ++i) {
        RefPtr<IDirect3DRMFace> face;
        if (FAILED(faces->GetElement(i, face.Put())) || !face) continue;
        const int n = face->GetVertexCount();
        if (n < 3) continue;
        s.corners.assign(static_cast<std::size_t>(n), ScreenCorner{});
        s.pixels.assign(static_cast<std::size_t>(n), TPixel{});
        for (int j = 0; j < n; ++j) {
            D3DVECTOR local, world;
            D3DRMVECTOR4D screen;
            HRESULT hr = face->GetVertex(static_cast<DWORD>(j), &local, nullptr);
            if (SUCCEEDED(hr)) hr = frame->Transform(&world, &local);
            if (SUCCEEDED(hr)) hr = viewport->Transform(&screen, &world);
            if (FAILED(hr)) {
                ReportFailure(kSource, __LINE__, hr, "HR_SUCCEEDED(hr)");
                return false;
            }
            s.corners[j] = ToScreen(screen);
            s.pixels[j] = s.corners[j].pixel;
        }
        nearest.Offer(s.corners.data(), s.pixels.data(), n, x, y, i);
    }
    return true;
}

}  // namespace

bool PolygonContains(const TPixel* points, int n, int x, int y) {
    if (!points || n < 3) return false;
    // Doubled coordinates put the pixel's centre on odd values and every
    // corner on even ones, so no corner lies on the sample's row.
    const std::int64_t px = 2 * static_cast<std::int64_t>(x) + 1;
    const std::int64_t py = 2 * static_cast<std::int64_t>(y) + 1;
    int winding = 0;
    for (int i = 0; i < n; ++i) {
        const TPixel& a = points[i];
        const TPixel& b = points[(i + 1) % n];
        const std::int64_t ax = 2 * std::int64_t{a.x}, ay = 2 * std::int64_t{a.y};
        const std::int64_t bx = 2 * std::int64_t{b.x}, by = 2 * std::int64_t{b.y};
        // Which side of the edge a -> b the sample lies on.
        const std::int64_t side = (bx - ax) * (py - ay) - (px - ax) * (by - ay);
        if (ay < py && by > py && side > 0) ++winding;
        else if (ay > py && by < py && side < 0) --winding;
    }
    return winding != 0;
}

RefPtr<IDirect3DRMFace> SelectFace(IDirect3DRMViewport* viewport, IDirect3DRMFrame* frame,
                                   IDirect3DRMFaceArray* faces, int x, int y) {
    if (!viewport || !frame || !faces || faces->GetSize() == 0) return nullptr;
    Nearest nearest;
    IDirect3DRMMeshBuilder* builder = FaceListOwner(faces);
    const bool searched = builder ? SearchBuilder(viewport, frame, builder, x, y, nearest)
                                  : SearchArray(viewport, frame, faces, x, y, nearest);
    if (!searched || !nearest.found) return nullptr;
    RefPtr<IDirect3DRMFace> face;
    faces->GetElement(nearest.index, face.Put());
    return face;
}
