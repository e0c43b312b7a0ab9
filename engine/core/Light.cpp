// Lights: type, colour, range, cone and attenuation.
#include "engine/Light.h"

#include "engine/Frame.h"
#include "engine/core/Guard.h"
#include "engine/core/Registry.h"

IDirect3DRMLight::IDirect3DRMLight(D3DRMLIGHTTYPE type, D3DCOLOR color) : type_(type), color_(color) {}
// Clearing the enable frame removes the destroy callback that holds this light as its context, so
// the frame never calls back into a destroyed light.
IDirect3DRMLight::~IDirect3DRMLight() { SetEnableFrame(nullptr); }

// The frame calls this while it is being destroyed, so only the pointer is cleared; the callback
// is not unregistered, because the frame is going away.
void IDirect3DRMLight::EnableFrameDestroyed(IDirect3DRMObject*, void* light) {
    static_cast<IDirect3DRMLight*>(light)->enableFrame_ = nullptr;
}

HRESULT IDirect3DRMLight::Clone(IDirect3DRMObject** out) {
    if (!out) return D3DRMERR_BADVALUE;
    return engine::Guarded([&] {
        // The copy starts with the same settings; *out is written only once the enable frame is
        // also set.
        auto copy = RefPtr<IDirect3DRMLight>::Adopt(new IDirect3DRMLight(type_, color_));
        copy->range_ = range_;
        copy->umbra_ = umbra_;
        copy->penumbra_ = penumbra_;
        for (int i = 0; i < 3; ++i) copy->attenuation_[i] = attenuation_[i];
        // The copy registers its own destroy callback on the same frame, so each light clears its
        // own pointer when that frame dies.
        const HRESULT hr = copy->SetEnableFrame(enableFrame_);
        if (FAILED(hr)) return hr;
        *out = copy.Detach();
        return D3DRM_OK;
    });
}

namespace {

// Every setting of a light moves the scene's change stamp.
void Changed() { registry::NextGeneration(); }

}  // namespace

HRESULT IDirect3DRMLight::SetType(D3DRMLIGHTTYPE type) {
    // Only an upper bound is checked: any type value above D3DRMLIGHT_PARALLELPOINT is refused and
    // leaves the light unchanged.
    if (type > D3DRMLIGHT_PARALLELPOINT) return D3DRMERR_BADVALUE;
    type_ = type;
    Changed();
    return D3DRM_OK;
}
D3DRMLIGHTTYPE IDirect3DRMLight::GetType() { return type_; }

HRESULT IDirect3DRMLight::SetColor(D3DCOLOR color) {
    color_ = color;
    Changed();
    return D3DRM_OK;
}
HRESULT IDirect3DRMLight::SetColorRGB(D3DVALUE r, D3DVALUE g, D3DVALUE b) {
    return SetColor(D3DRMCreateColorRGB(r, g, b));
}
D3DCOLOR IDirect3DRMLight::GetColor() { return color_; }

HRESULT IDirect3DRMLight::SetRange(D3DVALUE range) {
    range_ = range;
    Changed();
    return D3DRM_OK;
}
D3DVALUE IDirect3DRMLight::GetRange() { return range_; }

HRESULT IDirect3DRMLight::SetUmbra(D3DVALUE angle) {
    umbra_ = angle;
    Changed();
    return D3DRM_OK;
}
D3DVALUE IDirect3DRMLight::GetUmbra() { return umbra_; }

HRESULT IDirect3DRMLight::SetPenumbra(D3DVALUE angle) {
    penumbra_ = angle;
    Changed();
    return D3DRM_OK;
}
D3DVALUE IDirect3DRMLight::GetPenumbra() { return penumbra_; }

HRESULT IDirect3DRMLight::SetConstantAttenuation(D3DVALUE value) {
    attenuation_[0] = value;
    Changed();
    return D3DRM_OK;
}
D3DVALUE IDirect3DRMLight::GetConstantAttenuation() { return attenuation_[0]; }

HRESULT IDirect3DRMLight::SetLinearAttenuation(D3DVALUE value) {
    attenuation_[1] = value;
    Changed();
    return D3DRM_OK;
}
D3DVALUE IDirect3DRMLight::GetLinearAttenuation() { return attenuation_[1]; }

HRESULT IDirect3DRMLight::SetQuadraticAttenuation(D3DVALUE value) {
    attenuation_[2] = value;
    Changed();
    return D3DRM_OK;
}
D3DVALUE IDirect3DRMLight::GetQuadraticAttenuation() { return attenuation_[2]; }

HRESULT IDirect3DRMLight::SetEnableFrame(IDirect3DRMFrame* frame) {
    // Setting the same frame again, or null when there is none, returns at once, so no second
    // callback is registered and the change stamp does not move.
    if (frame == enableFrame_) return D3DRM_OK;
    // Watch the frame's destruction so the pointer never dangles.
    if (frame) {
        // The new frame is watched before the old one is released, so a failure here leaves the
        // old frame and its callback in place.
        const HRESULT hr = frame->AddDestroyCallback(EnableFrameDestroyed, this);
        if (FAILED(hr)) return hr;
    }
    if (enableFrame_) enableFrame_->DeleteDestroyCallback(EnableFrameDestroyed, this);
    enableFrame_ = frame;
    Changed();
    return D3DRM_OK;
}
HRESULT IDirect3DRMLight::GetEnableFrame(IDirect3DRMFrame** out) { return HandOut(enableFrame_, out); }
