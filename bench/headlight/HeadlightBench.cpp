// The view checks before every render whether the scene holds a light of
// its own. This times that check on the 10,000-frame cube grid without a
// light (the worst case: the walk visits every frame) against one render of
// the same scene at 640 x 480, medians of the given number of runs.
//   headlight_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ManyMeshScene.h"
#include "scene/THeadlight.h"

namespace {

template <class F>
double MedianMs(int runs, F&& run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    RefPtr<IDirect3DRM> rm;
    RefPtr<IDirect3DRMFrame> root, camera, scene;
    RefPtr<IDirectDraw> dd;
    RefPtr<IDirectDrawClipper> clipper;
    RefPtr<IDirect3DRMDevice> device;
    RefPtr<IDirect3DRMViewport> viewport;
    if (FAILED(Direct3DRMCreate(rm.Put())) || FAILED(rm->CreateFrame(nullptr, root.Put())) ||
        FAILED(rm->CreateFrame(root.Get(), camera.Put())) || FAILED(rm->CreateFrame(root.Get(), scene.Put())) ||
        FAILED(DirectDrawCreate(nullptr, dd.Put(), nullptr)) || FAILED(dd->CreateClipper(0, clipper.Put(), nullptr)) ||
        FAILED(clipper->SetHWnd(0, 1)) ||
        FAILED(rm->CreateDeviceFromClipper(clipper.Get(), nullptr, 640, 480, device.Put())) ||
        FAILED(rm->CreateViewport(device.Get(), camera.Get(), 0, 0, 640, 480, viewport.Put()))) {
        std::fputs("headlight_bench: cannot set up the engine\n", stderr);
        return 1;
    }
    viewport->SetBack(3333);
    manymesh::AddCubes(rm.Get(), scene.Get(), false);
    THeadlight headlight(rm.Get());
    headlight.Update(camera.Get());
    rm->Tick(0);  // warm caches

    const double check = MedianMs(runs, [&] { headlight.Update(camera.Get()); });
    const double render = MedianMs(runs, [&] { rm->Tick(0); });
    std::printf("10,000 frames, no light, headlight %s: check %.3f ms, render %.3f ms, check/render %.4f\n",
                headlight.Lit() ? "on" : "off", check, render, check / render);
    return 0;
}
