#pragma once
// Per-object texture wrap records. An object with a wrap (a face or a mesh
// builder) owns a TAppData through its application data and the destroy
// callback AppDataDestroy; the TAppData owns the object's TWrap, which owns
// the engine wrap made by its last Apply.
#include <memory>

#include "engine/Engine.h"

struct TWrap {
    int type = D3DRMWRAP_FLAT;           // D3DRMWRAPTYPE
    float ox = 0, oy = 0, oz = 0;        // origin of the wrap
    float dx = 0, dy = 1, dz = 0;        // the wrap's z axis (direction)
    float ux = 0, uy = 0, uz = 1;        // the wrap's y axis (up)
    float ou = 0, ov = 0;                // origin in the texture
    float su = 1, sv = 1;                // scale factors in the texture
    RefPtr<IDirect3DRMWrap> IWrap;       // made by the last Apply; owned
    IDirect3DRMObject* IObject = nullptr;   // the wrapped face or builder; borrowed
    IDirect3DRMFrame* IFrameRef = nullptr;  // reference frame; borrowed, usually none

    // Copies the type, the thirteen numbers and IObject from other; the
    // engine wrap and the reference frame stay as they are.
    void TakeValues(const TWrap& other);

    // Makes a new engine wrap from the record and applies it to IObject,
    // computing its texture coordinates. Nothing without IObject. A failing
    // engine call goes through ReportFailure (source "_Wraps") and ends it.
    void Apply();
};

struct TAppData {
    std::unique_ptr<TWrap> Wrap;  // owned; none in a new record
};

// The TAppData that object carries as application data, or null.
TAppData* GetTAppData(IDirect3DRMObject* object);

// Destroy callback registered with AddDestroyCallback(AppDataDestroy,
// nullptr) on every object given a TAppData: destroys the record (and with
// it the wrap) and sets the object's application data to 0.
void AppDataDestroy(IDirect3DRMObject* object, void* arg);
