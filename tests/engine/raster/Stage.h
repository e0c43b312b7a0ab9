#pragma once
// A small rendering stage for the tests: a root frame with a camera at the
// origin looking along +z, a device of the given size with one viewport
// covering it, and helpers to build simple meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace stage {

struct Stage {
    RefPtr<IDirect3DRM> rm;
    RefPtr<IDirect3DRMFrame> root, camera;
    RefPtr<IDirectDraw> ddraw;
    RefPtr<IDirectDrawClipper> clipper;
    RefPtr<IDirect3DRMDevice> device;
    RefPtr<IDirect3DRMViewport> viewport;

    explicit Stage(int width = 64, int height = 64, const GUID* driver = nullptr) {
        EXPECT_EQ(Direct3DRMCreate(rm.Put()), D3DRM_OK);
        EXPECT_EQ(rm->CreateFrame(nullptr, root.Put()), D3DRM_OK);
        EXPECT_EQ(rm->CreateFrame(root.Get(), camera.Put()), D3DRM_OK);
        EXPECT_EQ(DirectDrawCreate(nullptr, ddraw.Put(), nullptr), DD_OK);
        EXPECT_EQ(ddraw->CreateClipper(0, clipper.Put(), nullptr), DD_OK);
        EXPECT_EQ(clipper->SetHWnd(0, 1), DD_OK);
        EXPECT_EQ(rm->CreateDeviceFromClipper(clipper.Get(), driver, width, height, device.Put()), D3DRM_OK);
        EXPECT_EQ(rm->CreateViewport(device.Get(), camera.Get(), 0, 0, width, height, viewport.Put()),
                  D3DRM_OK);
    }
    ~Stage() {
        // Break the hierarchy before the root goes (children are held).
        viewport = nullptr;
        device = nullptr;
    }

    void Render() {
        ASSERT_EQ(viewport->Clear(), D3DRM_OK);
        ASSERT_EQ(viewport->Render(root.Get()), D3DRM_OK);
        ASSERT_EQ(device->Update(), D3DRM_OK);
    }
    std::uint32_t Pixel(int x, int y) const {
        return device->Pixels()[static_cast<std::size_t>(y) * (device->Pitch() / 4) + x];
    }
    RefPtr<IDirect3DRMFrame> Frame(IDirect3DRMFrame* parent = nullptr) {
        RefPtr<IDirect3DRMFrame> f;
        EXPECT_EQ(rm->CreateFrame(parent ? parent : root.Get(), f.Put()), D3DRM_OK);
        return f;
    }
    RefPtr<IDirect3DRMLight> Light(IDirect3DRMFrame* frame, D3DRMLIGHTTYPE type, float r, float g, float b) {
        RefPtr<IDirect3DRMLight> l;
        EXPECT_EQ(rm->CreateLightRGB(type, r, g, b, l.Put()), D3DRM_OK);
        EXPECT_EQ(frame->AddLight(l.Get()), D3DRM_OK);
        return l;
    }
    // An axis-aligned quad in the plane z, facing -z (towards the camera),
    // split into `n` x `n` cells, corners (x0, y0)-(x1, y1), with normals.
    RefPtr<IDirect3DRMMeshBuilder> Quad(float x0, float y0, float x1, float y1, float z, int n = 1) {
        RefPtr<IDirect3DRMMeshBuilder> b;
        EXPECT_EQ(rm->CreateMeshBuilder(b.Put()), D3DRM_OK);
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const float u = static_cast<float>(i) / static_cast<float>(n);
                const float v = static_cast<float>(j) / static_cast<float>(n);
                b->AddVertex(x0 + (x1 - x0) * u, y0 + (y1 - y0) * v, z);
                b->SetTextureCoordinates(static_cast<DWORD>(j * (n + 1) + i), u, 1 - v);
            }
        b->AddNormal(0, 0, -1);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // Clockwise seen from -z: bottom-left, top-left, top-right, bottom-right.
                const DWORD a = static_cast<DWORD>(j * (n + 1) + i);
                const DWORD v[4] = {a, a + static_cast<DWORD>(n + 1), a + static_cast<DWORD>(n + 2), a + 1};
                const DWORD nn[4] = {0, 0, 0, 0};
                EXPECT_EQ(b->AddFaceIndices(4, v, nn, nullptr), D3DRM_OK);
            }
        return b;
    }
    // A UV sphere of radius r at the origin with outward normals.
    RefPtr<IDirect3DRMMeshBuilder> Sphere(float r, int slices, int stacks) {
        RefPtr<IDirect3DRMMeshBuilder> b;
        EXPECT_EQ(rm->CreateMeshBuilder(b.Put()), D3DRM_OK);
        for (int j = 0; j <= stacks; ++j)
            for (int i = 0; i <= slices; ++i) {
                const float th = 3.14159265f * static_cast<float>(j) / static_cast<float>(stacks);
                const float ph = 2 * 3.14159265f * static_cast<float>(i) / static_cast<float>(slices);
                const float x = std::sin(th) * std::cos(ph), y = std::cos(th), z = std::sin(th) * std::sin(ph);
                b->AddVertex(r * x, r * y, r * z);
                b->AddNormal(x, y, z);
                b->SetTextureCoordinates(static_cast<DWORD>(j * (slices + 1) + i),
                                         static_cast<float>(i) / static_cast<float>(slices) * 4,
                                         static_cast<float>(j) / static_cast<float>(stacks) * 2);
            }
        for (int j = 0; j < stacks; ++j)
            for (int i = 0; i < slices; ++i) {
                const DWORD a = static_cast<DWORD>(j * (slices + 1) + i);
                const DWORD c = a + static_cast<DWORD>(slices + 1);
                // Outward-facing, clockwise seen from outside (left-handed).
                const DWORD v[4] = {a, a + 1, c + 1, c};
                EXPECT_EQ(b->AddFaceIndices(4, v, v, nullptr), D3DRM_OK);
            }
        return b;
    }
};

// A w x h checkerboard image of two colours, in cells of `cell` texels.
inline std::shared_ptr<Image> Checker(int w, int h, int cell, std::uint32_t a, std::uint32_t b) {
    auto img = std::make_shared<Image>();
    img->width = w;
    img->height = h;
    img->pixels.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->pixels[static_cast<std::size_t>(y) * w + x] = ((x / cell + y / cell) & 1) ? b : a;
    return img;
}

}  // namespace stage
