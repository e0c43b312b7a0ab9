// Materials: specular power, specular and emissive colours.
#include "engine/Material.h"

// The specular and emissive arrays are not set here; they keep whatever defaults their
// declarations give.
IDirect3DRMMaterial::IDirect3DRMMaterial(D3DVALUE power) : power_(power) {}
IDirect3DRMMaterial::~IDirect3DRMMaterial() = default;

// Builds a new material from power_ and then copies the three specular and three emissive
// channels. The caller receives the new object through out.
HRESULT IDirect3DRMMaterial::Clone(IDirect3DRMObject** out) {
    if (!out) return D3DRMERR_BADVALUE;
    auto* copy = new IDirect3DRMMaterial(power_);
    for (int i = 0; i < 3; ++i) {
        copy->specular_[i] = specular_[i];
        copy->emissive_[i] = emissive_[i];
    }
    *out = copy;
    return D3DRM_OK;
}

// Any value is stored as given, with no range check.
HRESULT IDirect3DRMMaterial::SetPower(D3DVALUE power) {
    power_ = power;
    return D3DRM_OK;
}
D3DVALUE IDirect3DRMMaterial::GetPower() { return power_; }

HRESULT IDirect3DRMMaterial::SetSpecular(D3DVALUE r, D3DVALUE g, D3DVALUE b) {
    specular_[0] = r;
    specular_[1] = g;
    specular_[2] = b;
    return D3DRM_OK;
}
// If any of the three pointers is null, the call fails with D3DRMERR_BADVALUE before any channel
// is written.
HRESULT IDirect3DRMMaterial::GetSpecular(D3DVALUE* r, D3DVALUE* g, D3DVALUE* b) {
    if (!r || !g || !b) return D3DRMERR_BADVALUE;
    *r = specular_[0];
    *g = specular_[1];
    *b = specular_[2];
    return D3DRM_OK;
}

HRESULT IDirect3DRMMaterial::SetEmissive(D3DVALUE r, D3DVALUE g, D3DVALUE b) {
    emissive_[0] = r;
    emissive_[1] = g;
    emissive_[2] = b;
    return D3DRM_OK;
}
// Has the same all-or-nothing pointer rule as GetSpecular.
HRESULT IDirect3DRMMaterial::GetEmissive(D3DVALUE* r, D3DVALUE* g, D3DVALUE* b) {
    if (!r || !g || !b) return D3DRMERR_BADVALUE;
    *r = emissive_[0];
    *g = emissive_[1];
    *b = emissive_[2];
    return D3DRM_OK;
}
