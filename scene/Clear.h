#pragma once
// Scene utilities shared by the editor's commands: telling engine objects
// apart by class name, their names, emptying a frame, copying frames, the
// bounding box of a frame and fitting the camera to it. Free functions that
// keep no state. Failures inside ClearFrame go through ReportFailure
// (source "_Clear"); the others do not report.
#include <string>

#include "engine/Engine.h"

// True when object is not null and its class name is exactly name.
bool IsClass(IDirect3DRMObject* object, const char* name);
bool IsFrame(IDirect3DRMObject* object);    // "Frame"
bool IsFace(IDirect3DRMObject* object);     // "Face"
bool IsMesh(IDirect3DRMObject* object);     // "Mesh" (a visual that is not a builder)
bool IsBuilder(IDirect3DRMObject* object);  // "Builder"
bool IsTexture(IDirect3DRMObject* object);  // "Texture"
bool IsLight(IDirect3DRMObject* object);    // "Light"
bool IsShadow(IDirect3DRMObject* object);   // "Shadow"
// True when object answers the visual interface. Frames are visuals too:
// test IsFrame first to tell them apart.
bool IsVisual(IDirect3DRMObject* object);

// The object's name or class name; "" for null. Returned by value, whole,
// whatever its length.
std::string ObjectName(IDirect3DRMObject* object);
std::string ObjectClassName(IDirect3DRMObject* object);

// Detaches the lights, then the visuals, then the child frames attached
// directly to frame (children leave with their subtrees). On the first
// failing engine call: ReportFailure and return, the rest stays attached.
void ClearFrame(IDirect3DRMFrame* frame);

// True when frame is neither other nor anywhere below it; false when either
// is null.
bool IsOutside(IDirect3DRMFrame* frame, IDirect3DRMFrame* other);

// Makes target a copy of source: source's transform, source's name followed
// by "_clone", and CopyFrameContents. Does nothing when target is source or
// lies below it.
void CopyFrame(IDirect3DRMFrame* target, IDirect3DRMFrame* source, bool deep);
// Attaches source's visuals to target (deep: mesh builders are cloned and
// named "<name>_clone"; otherwise shared) and clones source's child frames
// under target, recursively. Lights are never copied.
void CopyFrameContents(IDirect3DRMFrame* target, IDirect3DRMFrame* source, bool deep);

// The box, in frame's own coordinates, of every vertex of the mesh builders
// and meshes of frame and its subtree (as a builder's AddFrame would merge
// them). An empty frame gives (0,0,0)-(0,0,0). Vertices with a NaN or
// infinite coordinate, in their own or in frame's coordinates, are left out,
// so the box is always finite; a frame with no finite vertex gives
// (0,0,0)-(0,0,0) too. D3DRMERR_BADVALUE when frame or box is null. Walks
// the geometry in place; nothing is copied or cached.
HRESULT GetFrameBox(IDirect3DRMFrame* frame, D3DRMBOX* box);

// Fits viewport's camera to frame's box (in world coordinates) looking from
// direction (1..8, see FitCameraToBox). Does nothing and returns
// D3DRMERR_BADVALUE when either is null, or the failure of GetFrameBox or
// FitCameraToBox.
HRESULT FitCamera(IDirect3DRMFrame* frame, IDirect3DRMViewport* viewport, int direction);
// Moves the viewport's camera so that the box (world coordinates) is seen
// whole, raising the back plane when needed and, in orthographic projection,
// setting the field to half the box's diagonal. Direction: 0 or above 8 keep
// the camera's orientation; 1 looks along -diagonal, 2/3/4 along -x/-y/-z,
// 5 along +diagonal, 6/7/8 along +x/+y/+z. Engine results are ignored.
// D3DRMERR_BADVALUE, with nothing changed, when a pointer is null or the box
// is not finite or so large that the back plane or the camera's position
// would leave the float range; otherwise D3DRM_OK.
HRESULT FitCameraToBox(const D3DVECTOR* min, const D3DVECTOR* max, IDirect3DRMViewport* viewport,
                       int direction);
