/*
 * Helpers that build small engine objects for the scene tests. They make the root engine object,
 * named frames under a parent, a one-triangle mesh builder and a white point light, plus
 * bounds-checked lookups of a frame's visuals and children. Each maker returns an owning RefPtr
 * filled through Put(). A null name leaves the object unnamed. None of them checks the engine's
 * return codes.
 */
#pragma once
// Small engine scenes for the scene-utility tests.
#include <string>

#include "engine/Engine.h"

inline RefPtr<IDirect3DRM> MakeRoot() {
    RefPtr<IDirect3DRM> rm;
    Direct3DRMCreate(rm.Put());
    return rm;
}

inline RefPtr<IDirect3DRMFrame> MakeFrame(IDirect3DRM* rm, IDirect3DRMFrame* parent,
                                          const char* name) {
    RefPtr<IDirect3DRMFrame> frame;
    rm->CreateFrame(parent, frame.Put());
    if (name) frame->SetName(name);
    return frame;
}

// A builder with one triangle over the given corners.
inline RefPtr<IDirect3DRMMeshBuilder> MakeTriangle(IDirect3DRM* rm, const char* name,
                                                   D3DVECTOR a, D3DVECTOR b, D3DVECTOR c) {
    RefPtr<IDirect3DRMMeshBuilder> builder;
    rm->CreateMeshBuilder(builder.Put());
    builder->AddVertex(a.x, a.y, a.z);
    builder->AddVertex(b.x, b.y, b.z);
    builder->AddVertex(c.x, c.y, c.z);
    const DWORD corners[] = {0, 1, 2};
    builder->AddFaceIndices(3, corners, nullptr, nullptr);
    if (name) builder->SetName(name);
    return builder;
}

inline RefPtr<IDirect3DRMLight> MakeLight(IDirect3DRM* rm, const char* name) {
    RefPtr<IDirect3DRMLight> light;
    rm->CreateLightRGB(D3DRMLIGHT_POINT, 1, 1, 1, light.Put());
    if (name) light->SetName(name);
    return light;
}

// Borrowed pointer to the frame's visual i (null when out of range).
inline IDirect3DRMVisual* VisualAt(IDirect3DRMFrame* frame, std::size_t i) {
    // The pointer comes from the frame's own list, so it is valid only while the frame keeps that
    // visual; an index equal to the size already gives null.
    return i < frame->Visuals().size() ? frame->Visuals()[i].Get() : nullptr;
}
inline IDirect3DRMFrame* ChildAt(IDirect3DRMFrame* frame, std::size_t i) {
    return i < frame->Children().size() ? frame->Children()[i].Get() : nullptr;
}
