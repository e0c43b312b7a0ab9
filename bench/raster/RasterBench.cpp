// raster_bench: frame times of the engine's software rasterizer and of Mesa's
// llvmpipe on the same lit, z-buffered, back-face-culled sphere meshes,
// measured alternately in the same process, with the ratio of medians.
//
// The run has two passes, each in a child process because llvmpipe reads
// its thread count when its screen is created: our renderer on one thread
// against llvmpipe with LP_NUM_THREADS=0, then our renderer on every thread
// of the pool against llvmpipe's default. Per row: median frame times, their
// ratio (ours / llvmpipe, below 1 is faster), and our minor page faults per
// warm frame. Per mesh: the first frame after a load, and the time of a
// Pick at the centre against an llvmpipe frame (a render-based pick costs
// at least a frame).
//
// Then the many-mesh rows (ManyMeshBench.cpp): 10,000 one-cube meshes
// against the same cubes in one mesh, idle and with the cores kept busy.
//
// Then the torus rows (TorusBench.cpp): 20k and 2M triangles at 1920 x 1080.
//
// Then the coverage check against llvmpipe (PeerCheck.h).
//
// Usage: raster_bench [--quick] [--many | --torus | --peer] | --profile-many THREADS FRAMES
//                     | --profile-one THREADS FRAMES | --profile-torus RINGS FRAMES [PAUSE_MS]
//                     | --profile-loads RINGS LOADS | --profile-edited THREADS FRAMES
//   --quick: 10k and 100k only, fewer frames; --many, --torus, --peer: those rows only
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchMesh.h"
#include "GlesRenderer.h"
#include "ManyMeshBench.h"
#include "OurScene.h"
#include "PeerCheck.h"
#include "TorusBench.h"
#include "engine/Engine.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

long MinorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

struct Size {
    int w, h;
};
struct MeshSpec {
    const char* name;
    int slices, stacks;
};

int RunPass(int ourThreads, bool quick) {
    const Size sizes[] = {{1920, 1080}, {640, 480}};
    std::vector<MeshSpec> meshes = {{"10k", 100, 50}, {"100k", 316, 158}, {"1M", 1000, 500}};
    if (quick) meshes.pop_back();
    const char* lp = std::getenv("LP_NUM_THREADS");
    std::printf("\n== ours: %d thread%s | llvmpipe: LP_NUM_THREADS=%s ==\n", ourThreads, ourThreads > 1 ? "s" : "",
                lp ? lp : "(default)");
    std::printf("%-9s %-5s %-7s %-4s %10s %10s %7s %12s\n", "size", "tris", "shade", "tex", "ours ms", "llvmpipe",
                "ratio", "faults/frm");
    for (const Size& size : sizes) {
        GlesRenderer gl;
        OurScene ours;
        if (!gl.Init(size.w, size.h) || !ours.Init(size.w, size.h, ourThreads)) return 1;
        float screen[4][4];
        ours.viewport->ViewMatrix(screen);
        gl.SetScreenMatrix(screen);
        for (const MeshSpec& row : meshes) {
            const BenchMesh mesh = BenchMesh::Sphere(row.slices, row.stacks, 1.0f, 3.0f);
            const int frames = quick ? 7 : (row.slices >= 1000 ? 9 : 21);

            // The first frame after a load: ours builds its caches, llvmpipe
            // uploads the buffers (its shaders are compiled and warm).
            ours.device->SetQuality(D3DRMRENDER_GOURAUD);
            RefPtr<IDirect3DRMMeshBuilder> b = ours.Builder(mesh);
            ours.Frame();  // empty scene: device warm
            gl.Frame(false, false);
            ours.holder->AddVisual(b.Get());
            const double oursFirst = ours.Frame();
            const auto g0 = Clock::now();
            gl.Upload(mesh);
            gl.Frame(false, false);
            const double glFirst = Ms(Clock::now() - g0);

            double gouraudGl = 0;
            for (int flat = 0; flat < 2; ++flat)
                for (int tex = 0; tex < 2; ++tex) {
                    ours.device->SetQuality(flat ? D3DRMRENDER_FLAT : D3DRMRENDER_GOURAUD);
                    ours.SetTextured(b.Get(), tex != 0);
                    for (int i = 0; i < 2; ++i) {
                        ours.Frame();
                        gl.Frame(flat != 0, tex != 0);
                    }
                    std::vector<double> a, g;
                    long faults = 0;
                    for (int i = 0; i < frames; ++i) {
                        const long f0 = MinorFaults();
                        a.push_back(ours.Frame());
                        faults += MinorFaults() - f0;
                        g.push_back(gl.Frame(flat != 0, tex != 0));
                    }
                    const double ma = Median(a), mg = Median(g);
                    if (!flat && !tex) gouraudGl = mg;
                    std::printf("%4dx%-4d %-5s %-7s %-4s %10.2f %10.2f %7.2f %12.1f\n", size.w, size.h, row.name,
                                flat ? "flat" : "gouraud", tex ? "yes" : "no", ma, mg, ma / mg,
                                static_cast<double>(faults) / frames);
                }
            std::vector<double> picks;
            for (int i = 0; i < 8; ++i) {
                RefPtr<IDirect3DRMPickedArray> p;
                const auto t0 = Clock::now();
                ours.viewport->Pick(size.w / 2, size.h / 2, p.Put());
                picks.push_back(Ms(Clock::now() - t0));
            }
            // The first pick after a change also builds the pick's face boxes.
            const double firstPick = picks.front();
            picks.erase(picks.begin());
            std::printf("%4dx%-4d %-5s first frame after load: ours %.2f ms, llvmpipe %.2f ms (ratio %.2f); "
                        "pick: first %.3f ms, then %.3f ms = %.4f of an llvmpipe frame; %u triangles drawn\n",
                        size.w, size.h, row.name, oursFirst, glFirst, oursFirst / glFirst, firstPick, Median(picks),
                        Median(picks) / gouraudGl, static_cast<unsigned>(ours.device->GetTrianglesDrawn()));
            ours.holder->DeleteVisual(b.Get());
            std::fflush(stdout);
        }
    }
    return 0;
}

// The coverage check against llvmpipe (PeerCheck.h), one row per case.
int RunPeerRows() {
    std::printf("\n== coverage against llvmpipe: unlit torus and sphere, pixels covered by one only or by another "
                "surface ==\n");
    int rc = 0;
    for (const PeerCase& c : PeerCases()) {
        GlesRenderer gl;
        PeerComparison r;
        if (!gl.Init(c.width, c.height) || !RunPeerCase(gl, c, &r)) return 1;
        std::printf("%-15s %4dx%-4d %8ld covered %6ld coverage %6ld front  %.4f%% differ, %ld off edges: %s\n", c.name,
                    c.width, c.height, r.covered, r.coverage, r.front, 100 * r.DifferingShare(), r.offEdge,
                    r.Agrees() ? "agrees" : "DISAGREES");
        rc |= r.Agrees() ? 0 : 1;
    }
    std::fflush(stdout);
    return rc;
}

int Spawn(const char* self, int ourThreads, bool singleLlvmpipe, bool quick) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LP_NUM_THREADS=", 15) != 0) env.emplace_back(*e);
    if (singleLlvmpipe) env.emplace_back("LP_NUM_THREADS=0");
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string threads = std::to_string(ourThreads);
    std::vector<char*> argv = {const_cast<char*>(self), const_cast<char*>("--pass"), threads.data()};
    if (quick) argv.push_back(const_cast<char*>("--quick"));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0) return 1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false, many = false, torus = false, peer = false;
    int pass = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--burn") == 0) return BurnCores();
        if (std::strcmp(argv[i], "--many") == 0) many = true;
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        if (std::strcmp(argv[i], "--torus") == 0) torus = true;
        if (std::strcmp(argv[i], "--peer") == 0) peer = true;
        if (std::strcmp(argv[i], "--profile-torus") == 0 && i + 2 < argc)
            return ProfileTorus(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), i + 3 < argc ? std::atoi(argv[i + 3]) : 0);
        if (std::strcmp(argv[i], "--profile-loads") == 0 && i + 2 < argc)
            return ProfileTorusLoads(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]));
        if (std::strcmp(argv[i], "--pass") == 0 && i + 1 < argc) pass = std::atoi(argv[++i]);
        const bool one = std::strcmp(argv[i], "--profile-one") == 0;
        const bool edited = std::strcmp(argv[i], "--profile-edited") == 0;
        if ((one || edited || std::strcmp(argv[i], "--profile-many") == 0) && i + 2 < argc)
            return ProfileManyMeshes(one, std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), edited);
    }
    if (pass > 0) return RunPass(pass, quick);
    if (many) return RunManyMeshes(argv[0], quick);
    if (torus) return RunTorusRows(quick);
    if (peer) return RunPeerRows();
    std::printf("raster_bench: lit (ambient + one directional light), z-buffered, back-face-culled sphere;\n"
                "ratio = our median frame / llvmpipe's median frame (below 1: we are faster)\n");
    std::fflush(stdout);
    int rc = Spawn(argv[0], 1, true, quick);
    const int all = static_cast<int>(std::max(2u, std::min(4u, std::thread::hardware_concurrency())));
    rc |= Spawn(argv[0], all, false, quick);
    rc |= RunTorusRows(quick);
    rc |= RunPeerRows();
    rc |= RunManyMeshes(argv[0], quick);
    return rc;
}
