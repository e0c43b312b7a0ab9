/*
 * Decides whether our rasterizer and llvmpipe agree on one peer case. RunPeerCase draws the same
 * red torus and green sphere with both renderers under one screen matrix, reads both images, can
 * dump them to files, and hands them to ComparePeerImages. That function reduces each pixel to a
 * surface code and counts the pixels where the two images disagree. A differing pixel counts as
 * off edge unless it borders another surface in both images.
 */
#include "PeerCheck.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchMesh.h"
#include "GlesRenderer.h"
#include "OurScene.h"

namespace {

// 0 background, 1 red, 2 green, 3 anything else.
int Surface(std::uint32_t argb) {
    const std::uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    // The threshold is on the channel sum: for example, (10, 10, 10) sums to 30 and is background.
    if (r + g + b < 48) return 0;
    // The bounds accept colours close to the pure paint: (200, 30, 30) is red, while (200, 100,
    // 30) falls through to 3.
    if (r > 128 && g < 64 && b < 64) return 1;
    if (g > 128 && r < 64 && b < 64) return 2;
    return 3;
}

// Whether a 4-neighbour of (x, y) shows another surface than (x, y) does.
bool NextToEdge(const std::vector<int>& s, int width, int height, int x, int y) {
    const int here = s[static_cast<std::size_t>(y) * width + x];
    const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
    for (int i = 0; i < 4; ++i) {
        const int nx = x + dx[i], ny = y + dy[i];
        // Neighbours outside the image are skipped, so the image border alone does not make a
        // pixel an edge pixel.
        if (nx >= 0 && ny >= 0 && nx < width && ny < height && s[static_cast<std::size_t>(ny) * width + nx] != here)
            return true;
    }
    return false;
}

}  // namespace

PeerComparison ComparePeerImages(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int width,
                                 int height) {
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<int> sa(n), sb(n);
    for (std::size_t i = 0; i < n; ++i) sa[i] = Surface(a[i]), sb[i] = Surface(b[i]);
    PeerComparison c;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            // Pixels that are background in both images are left out of every count, including
            // covered.
            if (sa[i] == 0 && sb[i] == 0) continue;
            ++c.covered;
            // A pixel of code 3 is counted as differing even when both images show it, since it
            // matches neither paint.
            if (sa[i] == sb[i] && sa[i] != 3) continue;
            if (sa[i] == 0 || sb[i] == 0)
                ++c.coverage;
            else
                ++c.front;
            // A pixel counts as off edge if either image lacks a different neighbour there.
            if (!NextToEdge(sa, width, height, x, y) || !NextToEdge(sb, width, height, x, y)) ++c.offEdge;
        }
    return c;
}

const std::vector<PeerCase>& PeerCases() {
    // The list is built on the first call and shared by all later calls.
    static const std::vector<PeerCase> cases = {
        {"coarse flat", 640, 480, 120, D3DRMRENDER_UNLITFLAT},
        {"coarse gouraud", 640, 480, 120, D3DRMLIGHT_OFF | D3DRMFILL_SOLID | D3DRMSHADE_GOURAUD},
        {"dense gouraud", 1920, 1080, 1000, D3DRMLIGHT_OFF | D3DRMFILL_SOLID | D3DRMSHADE_GOURAUD},
    };
    return cases;
}

bool RunPeerCase(GlesRenderer& gl, const PeerCase& pc, PeerComparison* out) {
    OurScene ours;
    // Our side renders on two threads in every case.
    if (!ours.Init(pc.width, pc.height, 2)) return false;
    ours.device->SetQuality(pc.quality);
    BenchMesh mesh = BenchMesh::Torus(pc.rings, pc.rings, 1.0f, 0.45f, 1.0f, 3.2f);
    // Each part is painted before Append, so the two surfaces keep distinct colours for Surface to
    // tell apart.
    mesh.Paint(0xFFFF0000u);
    BenchMesh ball = BenchMesh::Sphere(64, 32, 0.5f, 3.0f);
    // Through the torus's tube on its right, where it is nearest the camera.
    for (std::size_t i = 0; i < ball.positions.size(); i += 3) ball.positions[i] += 1.0f, ball.positions[i + 1] += 0.2f;
    ball.Paint(0xFF00FF00u);
    mesh.Append(ball);
    RefPtr<IDirect3DRMMeshBuilder> b = ours.Builder(mesh);
    ours.holder->AddVisual(b.Get());
    ours.Frame();
    // Our image is copied out before the GL pass runs.
    std::vector<std::uint32_t> mine(static_cast<std::size_t>(pc.width) * static_cast<std::size_t>(pc.height));
    for (int y = 0; y < pc.height; ++y)
        for (int x = 0; x < pc.width; ++x) mine[static_cast<std::size_t>(y) * pc.width + x] = ours.Pixel(x, y);

    float screen[4][4];
    // llvmpipe gets our viewport's matrix, so both renderers project the vertices identically.
    ours.viewport->ViewMatrix(screen);
    gl.SetScreenMatrix(screen);
    gl.Upload(mesh);
    gl.FrameUnlit();
    const std::vector<std::uint32_t> theirs = gl.ReadPixels();
    if (const char* dump = std::getenv("QUORREL_PEER_DUMP")) {
        // Both images as PPM, to look at a disagreement, and the matrix.
        if (FILE* f = std::fopen((std::string(dump) + "_matrix.txt").c_str(), "w")) {
            for (auto& row : screen) std::fprintf(f, "%.9g %.9g %.9g %.9g\n", row[0], row[1], row[2], row[3]);
            std::fclose(f);
        }
        for (int side = 0; side < 2; ++side) {
            const std::string path = std::string(dump) + (side ? "_llvmpipe.ppm" : "_ours.ppm");
            FILE* f = std::fopen(path.c_str(), "wb");
            if (!f) continue;
            std::fprintf(f, "P6 %d %d 255\n", pc.width, pc.height);
            // The P6 body takes the RGB bytes only; each cast keeps the low byte of its shift, and
            // alpha is dropped.
            for (std::uint32_t p : side ? theirs : mine) {
                const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                              static_cast<unsigned char>(p)};
                std::fwrite(rgb, 1, 3, f);
            }
            std::fclose(f);
        }
    }
    *out = ComparePeerImages(mine, theirs, pc.width, pc.height);
    // Returns true even when the images disagree; the verdict is left to the PeerComparison in
    // out.
    return true;
}
