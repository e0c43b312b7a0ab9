/*
 * Builds and drives the scene every raster benchmark draws into. Init creates the frames, the
 * lights, a device backed by a clipper, a viewport on the camera, and a 256 x 256 checkerboard
 * texture that is kept for later use. Builder turns a BenchMesh into a mesh builder, which callers
 * then add to holder, and SetTextured switches that builder between the checkerboard and no
 * texture. Frame times one clear, render and update, and Pixel then reads the device surface. Init
 * must succeed before any other member is called, since they all use what it creates.
 */
#pragma once
// The benchmark's scene on our renderer: root, camera at the origin looking
// along +z, ambient 0.2 and a white directional light along (1, -1, 1), one
// device and viewport of the benchmark's size.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

#include "BenchMesh.h"
#include "engine/Engine.h"

struct OurScene {
    RefPtr<IDirect3DRM> rm;
    RefPtr<IDirect3DRMFrame> root, camera, holder, lightFrame;
    RefPtr<IDirectDraw> ddraw;
    RefPtr<IDirectDrawClipper> clipper;
    RefPtr<IDirect3DRMDevice> device;
    RefPtr<IDirect3DRMViewport> viewport;
    RefPtr<IDirect3DRMTexture> texture;

    // Returns false only when the renderer, the device or the viewport cannot be created; the
    // results of the other creation calls are not checked.
    bool Init(int w, int h, int threads) {
        RefPtr<IDirect3DRMLight> ambient, sun;
        if (FAILED(Direct3DRMCreate(rm.Put()))) return false;
        rm->CreateFrame(nullptr, root.Put());
        rm->CreateFrame(root.Get(), camera.Put());
        rm->CreateFrame(root.Get(), holder.Put());
        rm->CreateFrame(root.Get(), lightFrame.Put());
        lightFrame->SetOrientation(nullptr, 1, -1, 1, 0, 1, 0);
        rm->CreateLightRGB(D3DRMLIGHT_AMBIENT, 0.2f, 0.2f, 0.2f, ambient.Put());
        rm->CreateLightRGB(D3DRMLIGHT_DIRECTIONAL, 1, 1, 1, sun.Put());
        root->AddLight(ambient.Get());
        lightFrame->AddLight(sun.Get());
        DirectDrawCreate(nullptr, ddraw.Put(), nullptr);
        ddraw->CreateClipper(0, clipper.Put(), nullptr);
        clipper->SetHWnd(0, 1);
        if (FAILED(rm->CreateDeviceFromClipper(clipper.Get(), nullptr, w, h, device.Put()))) return false;
        if (FAILED(rm->CreateViewport(device.Get(), camera.Get(), 0, 0, static_cast<DWORD>(w),
                                      static_cast<DWORD>(h), viewport.Put())))
            return false;
        device->SetRenderThreads(threads);
        device->SetTextureQuality(D3DRMTEXTURE_NEAREST);
        auto img = std::make_shared<Image>();
        img->width = img->height = 256;
        img->pixels.resize(256 * 256);
        // Squares of 16 x 16 pixels: at (20, 5), 20/16 + 5/16 = 1 is odd and takes the first
        // colour, while at (5, 5) the sum is 0 and takes the second.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                img->pixels[static_cast<std::size_t>(y) * 256 + x] = ((x / 16 + y / 16) & 1) ? 0xFFC06020u : 0xFFFFFFFFu;
        // Adopt is used because a RefPtr built from a raw pointer takes a second reference, as
        // TextureBench shows.
        texture = RefPtr<IDirect3DRMTexture>::Adopt(new IDirect3DRMTexture(img));
        return true;
    }

    // A builder holding the mesh, every face coloured like the GL shader's.
    RefPtr<IDirect3DRMMeshBuilder> Builder(const BenchMesh& m) {
        RefPtr<IDirect3DRMMeshBuilder> b;
        rm->CreateMeshBuilder(b.Put());
        MeshData& d = b->MutableData();
        // BenchMesh keeps flat arrays: three floats per position and per normal, two per uv, and
        // three indices per triangle.
        const std::size_t nv = m.positions.size() / 3, nf = m.Triangles();
        d.positions.resize(nv);
        d.normals.resize(nv);
        d.texcoords.resize(nv);
        for (std::size_t i = 0; i < nv; ++i) {
            d.positions[i] = {m.positions[i * 3], m.positions[i * 3 + 1], m.positions[i * 3 + 2]};
            d.normals[i] = {m.normals[i * 3], m.normals[i * 3 + 1], m.normals[i * 3 + 2]};
            d.texcoords[i] = {m.uvs[i * 2], m.uvs[i * 2 + 1]};
        }
        d.cornerVertex = m.indices;
        // Normals are stored per vertex, so each corner's normal index is its vertex index.
        d.cornerNormal = m.indices;
        d.faceStart.resize(nf + 1);
        // faceStart has nf + 1 entries, so face f spans corners faceStart[f] up to faceStart[f+1];
        // for example, face 2 spans corners 6 to 8.
        for (std::size_t f = 0; f <= nf; ++f) d.faceStart[f] = static_cast<std::uint32_t>(f * 3);
        d.faceColor.assign(nf, 0xFFE0A040u);
        if (!m.colors.empty())
            for (std::size_t f = 0; f < nf; ++f) d.faceColor[f] = m.colors[m.indices[f * 3]];
        d.faceMaterial.assign(nf, MeshData::kNoIndex);
        d.faceTexture.assign(nf, MeshData::kNoIndex);
        // Called after every write through MutableData, as SetTextured also does.
        b->Changed();
        return b;
    }

    void SetTextured(IDirect3DRMMeshBuilder* b, bool on) {
        MeshData& d = b->MutableData();
        const bool now = !d.textures.empty();
        // Returning early when nothing changes avoids a Changed call between timed frames.
        if (now == on) return;
        d.textures.clear();
        if (on) d.textures.emplace_back(texture.Get());
        // Index 0 refers to the single texture just added.
        std::fill(d.faceTexture.begin(), d.faceTexture.end(), on ? 0u : MeshData::kNoIndex);
        b->Changed();
    }

    // The surface's pixel (x, y), 0xAARRGGBB.
    std::uint32_t Pixel(int x, int y) { return device->Pixels()[y * (device->Pitch() / 4) + x]; }

    // Returns the wall time in milliseconds of the clear, the render and the device update
    // together.
    double Frame() {
        const auto t0 = std::chrono::steady_clock::now();
        viewport->Clear();
        viewport->Render(root.Get());
        device->Update();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
};

