// The many-mesh rows of raster_bench: 10,000 cubes as 10,000 frames and
// meshes against the same cubes merged into one mesh, on one and on two
// threads, first on an idle machine and then while a competing process
// keeps every core busy. Everything is measured in the same run, frames
// alternating between the cases, so the ratios compare like with like.
#include "ManyMeshBench.h"

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "ManyMeshScene.h"
#include "OurScene.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of the whole process (every thread), in milliseconds.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The sphere rows' scene (same lights) at 640 x 480, holding the cubes.
struct CubeScene : OurScene {
    bool Init(bool merged) {
        if (!OurScene::Init(640, 480, 1)) return false;
        manymesh::AddCubes(rm.Get(), root.Get(), merged);
        return true;
    }

    // Wall time of one frame; its CPU time (all threads) into *cpu. edit:
    // the scene is edited just before (as an animation or an editing
    // command does), so nothing found in it by the last frame can be reused.
    double Frame(int threads, double* cpu = nullptr, bool edit = false) {
        device->SetRenderThreads(threads);
        const double c0 = CpuMs();
        const auto t0 = Clock::now();
        if (edit) root->SetColor(root->GetColor());
        viewport->Clear();
        viewport->Render(root.Get());
        device->Update();
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (cpu) *cpu = CpuMs() - c0;
        return wall;
    }
};

// A child process that keeps every core busy until it is killed.
pid_t StartCompetitor(const char* self) {
    char* argv[] = {const_cast<char*>(self), const_cast<char*>("--burn"), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return pid;
}

void StopCompetitor(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// The cases: the 10k-mesh scene unchanged between frames, the same scene
// edited before every frame, and the one mesh.
constexpr int kCases = 3;
struct Times {
    double wall[kCases][2], cpu[kCases][2];  // medians, [case][threads - 1]
};

// Median frame times over `frames` rounds, the four cases taking turns in
// each round.
Times Measure(CubeScene* scenes, int frames) {
    std::vector<double> wall[kCases][2], cpu[kCases][2];
    auto frame = [&](int k, int n, double* c) { return scenes[k == 2 ? 1 : 0].Frame(n, c, k == 1); };
    for (int k = 0; k < kCases; ++k)
        for (int n = 1; n <= 2; ++n) frame(k, n, nullptr);  // warm
    for (int i = 0; i < frames; ++i)
        for (int k = 0; k < kCases; ++k)
            for (int n = 1; n <= 2; ++n) {
                double c = 0;
                wall[k][n - 1].push_back(frame(k, n, &c));
                cpu[k][n - 1].push_back(c);
            }
    Times t{};
    for (int s = 0; s < kCases; ++s)
        for (int n = 0; n < 2; ++n) {
            t.wall[s][n] = Median(wall[s][n]);
            t.cpu[s][n] = Median(cpu[s][n]);
        }
    return t;
}

void Report(const char* load, const Times& t) {
    for (int n = 0; n < 2; ++n) {
        std::printf("%-5s %d thread%s  10k meshes %8.2f ms (cpu %7.2f)   one mesh %8.2f ms (cpu %7.2f)   many / one %5.2f\n",
                    load, n + 1, n ? "s" : " ", t.wall[0][n], t.cpu[0][n], t.wall[2][n], t.cpu[2][n],
                    t.wall[0][n] / t.wall[2][n]);
        std::printf("%-5s %d thread%s  10k meshes, edited before each frame %8.2f ms (cpu %7.2f)   edited / one %5.2f\n",
                    load, n + 1, n ? "s" : " ", t.wall[1][n], t.cpu[1][n], t.wall[1][n] / t.wall[2][n]);
    }
    std::printf("%-5s two threads / one: 10k meshes %.2f (edited %.2f), one mesh %.2f\n", load,
                t.wall[0][1] / t.wall[0][0], t.wall[1][1] / t.wall[1][0], t.wall[2][1] / t.wall[2][0]);
}

}  // namespace

int RunManyMeshes(const char* self, bool quick) {
    std::printf("\n== many meshes: 10,000 cubes of 12 triangles (120k), 640x480, default quality (flat, lit) ==\n");
    CubeScene scenes[2];
    const auto t0 = Clock::now();
    if (!scenes[0].Init(false)) return 1;
    const double firstMany = scenes[0].Frame(2);
    if (!scenes[1].Init(true)) return 1;
    std::printf("first frame of the 10k-mesh scene: %.2f ms (scene built in %.0f ms)\n", firstMany,
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    const int frames = quick ? 9 : 31;
    Report("idle", Measure(scenes, frames));
    const pid_t competitor = StartCompetitor(self);
    const Times busy = Measure(scenes, quick ? 5 : 11);
    StopCompetitor(competitor);
    Report(competitor > 0 ? "busy" : "busy?", busy);
    std::printf("(idle: nothing else started by the benchmark; busy: another process spins on all %u cores;\n"
                " cpu: CPU time of this process per frame, all threads)\n",
                std::thread::hardware_concurrency());
    std::fflush(stdout);
    return 0;
}

int ProfileManyMeshes(bool merged, int threads, int frames, bool edited) {
    CubeScene scene;
    if (!scene.Init(merged)) return 1;
    std::vector<double> wall;
    for (int i = 0; i < frames; ++i) wall.push_back(scene.Frame(threads, nullptr, edited));
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a of the frame, to compare builds bit for bit
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) hash = (hash ^ scene.Pixel(x, y)) * 1099511628211ull;
    std::printf("%s, %d thread%s: median %.2f ms, fastest %.2f ms over %d frames, frame hash %016llx\n",
                merged ? "one mesh" : edited ? "10k meshes, edited" : "10k meshes", threads, threads > 1 ? "s" : "", Median(wall),
                wall.empty() ? 0.0 : *std::min_element(wall.begin(), wall.end()), frames, static_cast<unsigned long long>(hash));
    return 0;
}

int BurnCores() {
    // Always at normal priority, even when the benchmark was started with a
    // real-time one (to measure it as if the machine were otherwise idle).
    sched_param normal{};
    sched_setscheduler(0, SCHED_OTHER, &normal);
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<unsigned long> sink{0};
    std::vector<std::thread> burners;
    for (unsigned i = 0; i < n; ++i)
        burners.emplace_back([&] {
            for (unsigned long k = 0;; ++k) sink.fetch_add(k & 1, std::memory_order_relaxed);
        });
    for (std::thread& t : burners) t.join();
    return 0;
}
