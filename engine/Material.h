#pragma once
// A material: specular power, specular and emissive colours (components in
// [0, 1]). Defaults: the power given at creation, specular white, emissive black.
#include "engine/Object.h"

class IDirect3DRMMaterial : public IDirect3DRMObject {
public:
    explicit IDirect3DRMMaterial(D3DVALUE power);
    ~IDirect3DRMMaterial() override;

    HRESULT Clone(IDirect3DRMObject** out) override;
    const char* ClassName() const override { return "Material"; }

    HRESULT SetPower(D3DVALUE power);
    D3DVALUE GetPower();
    HRESULT SetSpecular(D3DVALUE r, D3DVALUE g, D3DVALUE b);
    HRESULT GetSpecular(D3DVALUE* r, D3DVALUE* g, D3DVALUE* b);
    HRESULT SetEmissive(D3DVALUE r, D3DVALUE g, D3DVALUE b);
    HRESULT GetEmissive(D3DVALUE* r, D3DVALUE* g, D3DVALUE* b);
    // Face colour overrides from X files (diffuse RGBA) travel with the face,
    // not the material.

private:
    D3DVALUE power_;
    D3DVALUE specular_[3] = {1, 1, 1};
    D3DVALUE emissive_[3] = {0, 0, 0};
};
