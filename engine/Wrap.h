#pragma once
// A texture wrap: computes texture coordinates for a face or a whole mesh
// builder from a projection (flat, cylinder, sphere, chrome) defined by an
// origin, a direction (z axis) and an up vector (y axis) in a reference
// frame, plus an offset (ou, ov) and scale (su, sv) of the coordinates.
//
//   flat:     u = (p.x' * su) + ou, v = (p.y' * sv) + ov (p' in wrap axes)
//   cylinder: u = atan2 angle about the z axis / 2pi * su + ou,
//             v = p.z' * sv + ov
//   sphere:   u as cylinder, v = polar angle from +z / pi * sv + ov
//   chrome:   like sphere, from the reflected view direction of each vertex
//             normal (the camera is taken to look along the reference
//             frame's +z axis).
// Apply uses the wrap's own reference frame; ApplyRelative treats the origin
// and axes as given in `frame`'s coordinates and the object as seen from it.
#include "engine/Object.h"

class IDirect3DRMFrame;

class IDirect3DRMWrap : public IDirect3DRMObject {
public:
    struct Params {
        D3DRMWRAPTYPE type = D3DRMWRAP_FLAT;
        D3DVECTOR origin;
        D3DVECTOR direction{0, 0, 1};
        D3DVECTOR up{0, 1, 0};
        D3DVALUE ou = 0, ov = 0, su = 1, sv = 1;
    };
    // reference may be null (the object's own coordinates); not referenced.
    IDirect3DRMWrap(const Params& params, IDirect3DRMFrame* reference);
    ~IDirect3DRMWrap() override;

    HRESULT Clone(IDirect3DRMObject** out) override;
    const char* ClassName() const override { return "Wrap"; }

    // object: a face or a mesh builder; anything else gives D3DRMERR_BADOBJECT.
    HRESULT Apply(IDirect3DRMObject* object);
    HRESULT ApplyRelative(IDirect3DRMFrame* frame, IDirect3DRMObject* object);
    const Params& GetParams() const { return params_; }

private:
    Params params_;
    IDirect3DRMFrame* reference_;
};
