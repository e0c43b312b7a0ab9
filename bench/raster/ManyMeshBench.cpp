// The many-mesh rows of raster_bench: 10,000 cubes as 10,000 frames and
// meshes against the same cubes merged into one mesh, on one and on two
// threads, first on an idle machine and then while a competing process
// keeps every core busy. Everything is measured in the same run, frames
// alternating between the cases, so the ratios compare like with like.
#include "ManyMeshBench.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "ManyMeshScene.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A scene with the same lights as the sphere rows, and a 640 x 480 device.
struct CubeScene {
    RefPtr<IDirect3DRM> rm;
    RefPtr<IDirect3DRMFrame> root, camera, lightFrame;
    RefPtr<IDirectDraw> ddraw;
    RefPtr<IDirectDrawClipper> clipper;
    RefPtr<IDirect3DRMDevice> device;
    RefPtr<IDirect3DRMViewport> viewport;

    bool Init(bool merged) {
        RefPtr<IDirect3DRMLight> ambient, sun;
        if (FAILED(Direct3DRMCreate(rm.Put()))) return false;
        rm->CreateFrame(nullptr, root.Put());
        rm->CreateFrame(root.Get(), camera.Put());
        rm->CreateFrame(root.Get(), lightFrame.Put());
        lightFrame->SetOrientation(nullptr, 1, -1, 1, 0, 1, 0);
        rm->CreateLightRGB(D3DRMLIGHT_AMBIENT, 0.2f, 0.2f, 0.2f, ambient.Put());
        rm->CreateLightRGB(D3DRMLIGHT_DIRECTIONAL, 1, 1, 1, sun.Put());
        root->AddLight(ambient.Get());
        lightFrame->AddLight(sun.Get());
        DirectDrawCreate(nullptr, ddraw.Put(), nullptr);
        ddraw->CreateClipper(0, clipper.Put(), nullptr);
        clipper->SetHWnd(0, 1);
        if (FAILED(rm->CreateDeviceFromClipper(clipper.Get(), nullptr, 640, 480, device.Put()))) return false;
        if (FAILED(rm->CreateViewport(device.Get(), camera.Get(), 0, 0, 640, 480, viewport.Put()))) return false;
        manymesh::AddCubes(rm.Get(), root.Get(), merged);
        return true;
    }

    double Frame(int threads) {
        device->SetRenderThreads(threads);
        const auto t0 = Clock::now();
        viewport->Clear();
        viewport->Render(root.Get());
        device->Update();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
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

// Median frame times [scene][threads - 1] over `frames` rounds, the four
// cases taking turns in each round.
void Measure(CubeScene* scenes, int frames, double out[2][2]) {
    std::vector<double> t[2][2];
    for (int s = 0; s < 2; ++s)
        for (int n = 1; n <= 2; ++n) scenes[s].Frame(n);  // warm
    for (int i = 0; i < frames; ++i)
        for (int s = 0; s < 2; ++s)
            for (int n = 1; n <= 2; ++n) t[s][n - 1].push_back(scenes[s].Frame(n));
    for (int s = 0; s < 2; ++s)
        for (int n = 0; n < 2; ++n) out[s][n] = Median(t[s][n]);
}

void Report(const char* load, const double ms[2][2]) {
    for (int n = 0; n < 2; ++n)
        std::printf("%-5s %d thread%s  10k meshes %8.2f ms   one mesh %8.2f ms   many / one %5.2f\n", load, n + 1,
                    n ? "s" : " ", ms[0][n], ms[1][n], ms[0][n] / ms[1][n]);
    std::printf("%-5s two threads / one: 10k meshes %.2f, one mesh %.2f\n", load, ms[0][1] / ms[0][0],
                ms[1][1] / ms[1][0]);
}

}  // namespace

int RunManyMeshes(const char* self, bool quick) {
    std::printf("\n== many meshes: 10,000 cubes of 12 triangles (120k), 640x480, gouraud, lit ==\n");
    CubeScene scenes[2];
    const auto t0 = Clock::now();
    if (!scenes[0].Init(false)) return 1;
    const double firstMany = scenes[0].Frame(2);
    if (!scenes[1].Init(true)) return 1;
    std::printf("first frame of the 10k-mesh scene: %.2f ms (scene built in %.0f ms)\n", firstMany,
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    const int frames = quick ? 9 : 31;
    double idle[2][2], busy[2][2];
    Measure(scenes, frames, idle);
    Report("idle", idle);
    const pid_t competitor = StartCompetitor(self);
    Measure(scenes, quick ? 5 : 11, busy);
    StopCompetitor(competitor);
    Report(competitor > 0 ? "busy" : "busy?", busy);
    std::printf("(busy: another process spins on all %u cores meanwhile)\n", std::thread::hardware_concurrency());
    std::fflush(stdout);
    return 0;
}

int BurnCores() {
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
