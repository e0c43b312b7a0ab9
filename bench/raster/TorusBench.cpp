// The torus rows: a tilted torus filling most of a 1920 x 1080 view, lit
// Gouraud, untextured, z-buffered and back-face culled, at 20k and 2M
// triangles. Most of the 2M triangles are smaller than a pixel, which is
// what a dense scanned or subdivided model looks like from afar.
//
// Per row: the first frame after the mesh is added (ours builds its caches;
// llvmpipe uploads its buffers, its shaders already compiled), and the warm
// frame, ours and llvmpipe's measured alternately; ratio = ours / llvmpipe.
// glibc's heap trimming is off, as llvmpipe runs best that way.
#include "TorusBench.h"

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>
#include <vector>

#include "BenchMesh.h"
#include "GlesRenderer.h"
#include "OurScene.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Takes a copy so the caller's order is kept; for an even count it returns the upper middle, so
// {1, 2, 3, 4} gives 3, and an empty vector gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Returns the smallest value, or 0 for an empty vector.
double Fastest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// CPU time of the whole process (every thread, llvmpipe's included): with
// other work on the cores, steadier than wall time.
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Converts seconds and nanoseconds to milliseconds: 1 s plus 500000000 ns gives 1500.
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// These are the same torus parameters that RunPeerCase uses.
BenchMesh TorusOf(int rings) { return BenchMesh::Torus(rings, rings, 1.0f, 0.45f, 1.0f, 3.2f); }

// Clamps the thread count to between 2 and 4: 8 hardware threads give 4, and a single core, or an
// unknown count of 0, gives 2.
int Threads() { return static_cast<int>(std::max(2u, std::min(4u, std::thread::hardware_concurrency()))); }

}  // namespace

int RunTorusRows(bool quick) {
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    GlesRenderer gl;
    OurScene ours;
    const int threads = Threads();
    if (!gl.Init(kWidth, kHeight) || !ours.Init(kWidth, kHeight, threads)) return 1;
    float screen[4][4];
    // llvmpipe is handed our viewport's matrix so both renderers draw the torus at the same place.
    ours.viewport->ViewMatrix(screen);
    gl.SetScreenMatrix(screen);
    ours.device->SetQuality(D3DRMRENDER_GOURAUD);
    std::printf("\n== torus %dx%d gouraud: ours %d threads | llvmpipe default threads ==\n", kWidth, kHeight, threads);
    std::printf("%-5s %-6s %10s %10s %7s   (first: min of 3 loads; warm: median of alternated frames)\n", "tris",
                "frame", "ours ms", "llvmpipe", "ratio");
    struct Row {
        const char* name;
        int rings, frames;
    };
    const Row rows[] = {{"20k", 100, quick ? 15 : 41}, {"2M", 1000, quick ? 5 : 11}};
    for (const Row& row : rows) {
        const BenchMesh mesh = TorusOf(row.rings);
        // One frame on each side with the holder empty, since the previous row deleted its
        // builder.
        ours.Frame();
        gl.Frame(false, false);
        std::vector<double> oursFirst, glFirst;
        RefPtr<IDirect3DRMMeshBuilder> b;
        for (int load = 0; load < 3; ++load) {
            // The previous builder is removed so that only one torus is drawn, and each load gets
            // a fresh builder whose caches must be built again.
            if (b) ours.holder->DeleteVisual(b.Get());
            b = ours.Builder(mesh);
            ours.holder->AddVisual(b.Get());
            oursFirst.push_back(ours.Frame());
            const auto g0 = std::chrono::steady_clock::now();
            gl.Upload(mesh);
            gl.Frame(false, false);
            glFirst.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g0).count());
        }
        // The minimum of the three loads is kept, to discount a load slowed by other work.
        const double f0 = *std::min_element(oursFirst.begin(), oursFirst.end());
        const double f1 = *std::min_element(glFirst.begin(), glFirst.end());
        std::printf("%-5s %-6s %10.2f %10.2f %7.3f\n", row.name, "first", f0, f1, f0 / f1);
        // Two untimed frames on each side before the timed ones.
        for (int i = 0; i < 2; ++i) ours.Frame(), gl.Frame(false, false);
        std::vector<double> a, g, ratios, ac, gc;
        // Our frame and llvmpipe's frame take turns, so both see the same conditions on the
        // machine.
        for (int i = 0; i < row.frames; ++i) {
            double c0 = CpuMs();
            a.push_back(ours.Frame());
            ac.push_back(CpuMs() - c0);
            c0 = CpuMs();
            g.push_back(gl.Frame(false, false));
            gc.push_back(CpuMs() - c0);
            ratios.push_back(a.back() / g.back());
        }
        // Sorted only so that the smallest and largest per-frame ratios can be printed.
        std::sort(ratios.begin(), ratios.end());
        std::printf("%-5s %-6s %10.2f %10.2f %7.3f   (frame ratios %.3f .. %.3f; cpu ms %.2f / %.2f = %.3f), "
                    "%u triangles drawn\n",
                    row.name, "warm", Median(a), Median(g), Median(a) / Median(g), ratios.front(), ratios.back(),
                    Median(ac), Median(gc), Median(ac) / Median(gc),
                    static_cast<unsigned>(ours.device->GetTrianglesDrawn()));
        // The builder is deleted so the next row starts with an empty holder.
        ours.holder->DeleteVisual(b.Get());
        std::fflush(stdout);
    }
    return 0;
}

int ProfileTorus(int rings, int frames, int pauseMs) {
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    OurScene ours;
    if (!ours.Init(kWidth, kHeight, Threads())) return 1;
    ours.device->SetQuality(D3DRMRENDER_GOURAUD);
    RefPtr<IDirect3DRMMeshBuilder> b = ours.Builder(TorusOf(rings));
    ours.holder->AddVisual(b.Get());
    double c0 = CpuMs();
    // The first frame after the load is timed on its own, in both wall and CPU time.
    const double first = ours.Frame();
    const double firstCpu = CpuMs() - c0;
    std::vector<double> t, cpu;
    for (int i = 0; i < frames; ++i) {
        // With pauseMs at 0 the sleep returns at once, so the frames run back to back.
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        c0 = CpuMs();
        t.push_back(ours.Frame());
        cpu.push_back(CpuMs() - c0);
    }
    long covered = 0;
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a of the frame, to compare builds bit for bit
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t p = ours.Pixel(x, y);
            // Any pixel with nonzero RGB counts as covered; alpha is ignored here, but the hash
            // below includes it.
            covered += (p & 0xFFFFFFu) != 0;
            hash = (hash ^ p) * 1099511628211ull;
        }
    if (pauseMs > 0) std::printf("(%d ms pause before each frame) ", pauseMs);
    std::printf("torus %d x %d: first frame %.2f ms (cpu %.2f), warm median %.2f ms (cpu %.2f), fastest %.2f ms, "
                "%u triangles drawn, %ld pixels covered, frame hash %016llx\n",
                rings, rings, first, firstCpu, Median(t), Median(cpu), Fastest(t),
                static_cast<unsigned>(ours.device->GetTrianglesDrawn()), covered,
                static_cast<unsigned long long>(hash));
    return 0;
}

int ProfileTorusLoads(int rings, int loads) {
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    OurScene ours;
    if (!ours.Init(kWidth, kHeight, Threads())) return 1;
    ours.device->SetQuality(D3DRMRENDER_GOURAUD);
    const BenchMesh mesh = TorusOf(rings);
    ours.Frame();
    std::vector<double> wall, cpu;
    RefPtr<IDirect3DRMMeshBuilder> b;
    for (int load = 0; load < loads; ++load) {
        if (b) ours.holder->DeleteVisual(b.Get());
        b = ours.Builder(mesh);
        ours.holder->AddVisual(b.Get());
        const double c0 = CpuMs();
        wall.push_back(ours.Frame());
        cpu.push_back(CpuMs() - c0);
    }
    std::printf("torus %d x %d, first frame of each of %d loads (ms, wall / cpu):", rings, rings, loads);
    for (std::size_t i = 0; i < wall.size(); ++i) std::printf(" %.2f/%.2f", wall[i], cpu[i]);
    // The first load is dropped when there are more than one; a single load is kept as it is, and
    // zero loads leave later empty, for which Median returns 0.
    const std::vector<double> later(wall.begin() + (wall.size() > 1 ? 1 : 0), wall.end());
    std::printf("; median after the first %.2f ms\n", Median(later));
    return 0;
}

