#pragma once
// A texture wrap: computes texture coordinates for a face or a whole mesh
// builder from a projection (flat, cylinder, sphere, chrome) defined by an
// origin, a direction (the wrap's z axis) and an up vector in a reference
// frame, plus an offset (ou, ov) and scale (su, sv) of the coordinates.
//
// The wrap's axes: z = direction, x = up x z, y = z x x (all unit; up only
// needs to be off the direction). A vertex p becomes p' = ((p - origin) . x,
// (p - origin) . y, (p - origin) . z) and then
//   flat:     u = p'.x,                       v = p'.y
//   cylinder: u = azimuth of p' about z,      v = p'.z
//   sphere:   u = azimuth of p' about z,      v = polar angle of p' / pi
//   chrome:   like sphere, for r = the view ray (the reference frame's +z,
//             in wrap axes) mirrored about the vertex normal instead of p'.
// each followed by u = u * su + ou, v = v * sv + ov. The azimuth is measured
// from +x towards +y in turns, in [0, 1); the polar angle from +z.
// The coordinates are per vertex: applying to a face sets the vertices the
// face uses (shared with neighbouring faces). Vertex normals for chrome are
// the builder's normals where it has them, else averaged face normals.
//
// Apply takes the object's vertices as given in the reference frame's
// coordinates. ApplyRelative(frame, object) first takes each vertex from
// `frame`'s coordinates to the reference frame's (through world; a null
// reference is the world), for an object shown in `frame`.
// A zero direction, or an up parallel to it, gives D3DRMERR_BADVALUE.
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
    // reference may be null (world coordinates). It is not referenced: if it
    // is destroyed first, the wrap falls back to world coordinates.
    IDirect3DRMWrap(const Params& params, IDirect3DRMFrame* reference);
    ~IDirect3DRMWrap() override;

    HRESULT Clone(IDirect3DRMObject** out) override;
    const char* ClassName() const override { return "Wrap"; }

    // object: a face or a mesh builder; anything else gives D3DRMERR_BADOBJECT.
    HRESULT Apply(IDirect3DRMObject* object);
    HRESULT ApplyRelative(IDirect3DRMFrame* frame, IDirect3DRMObject* object);
    const Params& GetParams() const { return params_; }

private:
    static void ReferenceDestroyed(IDirect3DRMObject* frame, void* wrap);

    Params params_;
    IDirect3DRMFrame* reference_;
};
