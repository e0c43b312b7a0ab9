/*
 * Turns TWrap records into engine wraps and ties each record's lifetime to its object. Apply makes
 * a fresh wrap through a new engine object and applies it, relative to IFrameRef when one is set.
 * The destroy callback frees the TAppData reached through the object's application data.
 */
#include "scene/Wraps.h"

#include "error/ReportFailure.h"

void TWrap::TakeValues(const TWrap& other) {
    type = other.type;
    ox = other.ox, oy = other.oy, oz = other.oz;
    dx = other.dx, dy = other.dy, dz = other.dz;
    ux = other.ux, uy = other.uy, uz = other.uz;
    ou = other.ou, ov = other.ov;
    su = other.su, sv = other.sv;
    IObject = other.IObject;
}

void TWrap::Apply() {
    if (!IObject) return;
    // The previous wrap is dropped before a new one is made, so a failure leaves IWrap null rather
    // than holding the last record's wrap.
    IWrap = nullptr;
    RefPtr<IDirect3DRM> rm;
    if (SUCCEEDED(Direct3DRMCreate(rm.Put())) && rm) {
        HRESULT hr = rm->CreateWrap(static_cast<D3DRMWRAPTYPE>(type), IFrameRef, ox, oy, oz, dx,
                                    dy, dz, ux, uy, uz, ou, ov, su, sv, IWrap.Put());
        if (FAILED(hr)) {
            IWrap = nullptr;
            ReportFailure("_Wraps", 20, hr,
                          "IRM->CreateWrap(type, IFrameRef, ox, oy, oz, dx, dy, dz, ux, uy, uz, "
                          "ou, ov, su, sv, &IWrap)");
            return;
        }
    }
    // IWrap is still null here when the engine object could not be made, and then nothing is
    // applied.
    if (!IWrap) return;
    if (IFrameRef) {
        HRESULT hr = IWrap->ApplyRelative(IFrameRef, IObject);
        if (FAILED(hr)) ReportFailure("_Wraps", 25, hr, "IWrap->ApplyRelative(IFrameRef, IObject)");
    } else {
        HRESULT hr = IWrap->Apply(IObject);
        if (FAILED(hr)) ReportFailure("_Wraps", 27, hr, "IWrap->Apply(IObject)");
    }
}

TAppData* GetTAppData(IDirect3DRMObject* object) {
    return object ? reinterpret_cast<TAppData*>(object->GetAppData()) : nullptr;
}

void AppDataDestroy(IDirect3DRMObject* object, void* /*arg*/) {
    if (!object) return;
    // The record is deleted before the application data is cleared, so the pointer is never left
    // dangling between the two steps.
    delete GetTAppData(object);
    object->SetAppData(0);
}
