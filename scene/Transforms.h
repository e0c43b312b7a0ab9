#pragma once
// The arithmetic of the transform panel and of mouse manipulation, apart
// from the widgets: what a step button does to a selection, and how a
// pointer move turns or drags a frame.
#include <optional>

#include "engine/Engine.h"

enum class TAxis { X, Y, Z };
enum class TScaleAxis { X, Y, Z, All };

struct TAxisAngle {
    D3DVECTOR axis;
    D3DVALUE angle;  // radians
};

// Factors of a scale step k: grow multiplies the chosen axis (All: every
// axis) by k, shrink divides it by k; the other axes keep 1. Nullopt when a
// factor is not a finite float (shrinking by 0, or by a step so small that
// its inverse overflows), so that nothing is scaled.
std::optional<D3DVECTOR> ScaleFactors(TScaleAxis axis, bool shrink, D3DVALUE k);

// Offset of a translate step t along one axis, negated when negative.
D3DVECTOR TranslateOffset(TAxis axis, bool negative, D3DVALUE t);

// Unit axis and angle in radians of a rotate step of `degrees`; negative
// turns the other way.
TAxisAngle RotationStep(TAxis axis, bool negative, D3DVALUE degrees);

// Turns every vertex of builder by angle about axis through the builder's
// origin; each vertex keeps its distance from the origin. Normals are not
// changed. Nothing for a null builder, or when the axis components sum to 0
// and the angle is 0.
void RotateVertices(IDirect3DRMMeshBuilder* builder, const D3DVECTOR& axis, D3DVALUE angle);

// The turn of a left-button drag by (dx, dy) pixels (dy positive upwards),
// in camera axes: about the screen axis perpendicular to the drag, by
// d / sqrt(50^2 + d^2) radians per tick where d is the drag's length.
// Nullopt when the pointer did not move (no axis to turn about).
std::optional<TAxisAngle> DragRotation(int dx, int dy);

// Moves frame in the screen plane of viewport by (dx, dy) device pixels
// (dy positive downwards), keeping its depth: its projected origin moves by
// exactly that many pixels. Positions are read and written relative to
// scene. Returns the first failing engine result, and then leaves the
// frame where it was; a result that would not be finite moves nothing and
// gives D3DRMERR_BADVALUE.
HRESULT DragInScreenPlane(IDirect3DRMViewport* viewport, IDirect3DRMFrame* frame,
                          IDirect3DRMFrame* scene, int dx, int dy);
