#pragma once
// What a retained-mode device holds: its surface, settings, viewports, the
// immediate-mode device with the render states, and its scene renderer.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Direct3DDevice.h"
#include "engine/Types.h"
#include "engine/Viewport.h"

namespace raster {

class SceneRenderer;

struct DeviceState {
    DeviceState();
    ~DeviceState();

    int driver = 0;
    int width = 0, height = 0;
    // Kept for the device's lifetime: fresh pages cost more than the render.
    std::vector<std::uint32_t> color;
    std::vector<float> depth;

    D3DRMRENDERQUALITY quality = D3DRMRENDER_FLAT;
    DWORD shades = 32;
    BOOL dither = 1;
    D3DRMTEXTUREQUALITY textureQuality = D3DRMTEXTURE_NEAREST;
    DWORD bufferCount = 1;
    DWORD trianglesDrawn = 0;   // of the last presented frame
    DWORD trianglesPending = 0;  // drawn since the last Update
    bool renderedSinceUpdate = false;
    std::uint64_t presentCount = 0;
    int threads = 1;

    std::vector<RefPtr<IDirect3DRMViewport>> viewports;
    RefPtr<IDirect3DDevice> d3d;
    std::unique_ptr<SceneRenderer> renderer;
};

}  // namespace raster
