#pragma once
// A frame: a node of the scene hierarchy with a transform relative to its
// parent, child frames, lights and visuals.
//
// "ref" arguments name the frame whose coordinates a value is given in; a
// null ref means the parent's coordinates (for a frame without a parent,
// world coordinates). The transform, position, orientation, velocity and
// rotation all follow the conventions of engine/Types.h.
#include <vector>

#include "engine/Object.h"
#include "engine/ObjectArray.h"

class IDirect3DRMLight;
class IDirect3DRMTexture;

using D3DRMFRAMEMOVECALLBACK = void (*)(IDirect3DRMFrame* frame, void* arg, D3DVALUE delta);
// Called with the texture name as written in the X file; on success *texture
// holds a new reference. A failure leaves the face untextured with a load
// warning; so does an exception thrown by the callback (a texture stored in
// *texture before the throw is released), except std::bad_alloc, which
// fails the load with E_OUTOFMEMORY. No exception leaves Load.
using D3DRMLOADTEXTURECALLBACK = HRESULT (*)(char* name, void* arg, IDirect3DRMTexture** texture);

class IDirect3DRMFrame : public IDirect3DRMVisual {
public:
    IDirect3DRMFrame();
    ~IDirect3DRMFrame() override;

    // A new unattached frame with this frame's transform, velocity, rotation,
    // colour, material mode, background and texture, but no name, children,
    // lights or visuals.
    HRESULT Clone(IDirect3DRMObject** out) override;
    const char* ClassName() const override { return "Frame"; }

    // Hierarchy. AddChild moves a frame from its old parent and keeps its
    // local transform (so its world placement follows the new parent);
    // adding a frame into itself or its own subtree, or a frame as a visual
    // inside its own subtree, fails with D3DRMERR_BADVALUE and changes
    // nothing. Adding a child that is already there succeeds and changes
    // nothing. Deleting what is not there gives D3DRMERR_NOTFOUND.
    HRESULT AddChild(IDirect3DRMFrame* child);
    HRESULT DeleteChild(IDirect3DRMFrame* child);
    HRESULT GetChildren(IDirect3DRMFrameArray** out);
    // A light is in one frame at a time: AddLight takes it off the frame it
    // was in, and adding it again to the same frame moves it to the end of
    // that frame's list. DeleteLight takes it off this frame.
    HRESULT AddLight(IDirect3DRMLight* light);
    HRESULT DeleteLight(IDirect3DRMLight* light);
    HRESULT GetLights(IDirect3DRMLightArray** out);
    // Visuals are a list with repeats: a visual may be shown by many frames
    // and added to one frame more than once; each occurrence is listed by
    // GetVisuals, drawn, and holds its own reference. AddVisual appends;
    // DeleteVisual removes the first occurrence. So [A, B] + A - A = [B, A].
    HRESULT AddVisual(IDirect3DRMVisual* visual);
    HRESULT DeleteVisual(IDirect3DRMVisual* visual);
    HRESULT GetVisuals(IDirect3DRMVisualArray** out);
    // Null (with D3DRM_OK) for a frame without a parent.
    HRESULT GetParent(IDirect3DRMFrame** out);
    // The topmost ancestor (the frame itself when it has no parent).
    HRESULT GetScene(IDirect3DRMFrame** out);

    // Borrowed views for the engine's own walkers (renderer, loaders).
    IDirect3DRMFrame* Parent() const { return parent_; }
    const std::vector<RefPtr<IDirect3DRMFrame>>& Children() const { return children_; }
    const std::vector<RefPtr<IDirect3DRMLight>>& Lights() const { return lights_; }
    const std::vector<RefPtr<IDirect3DRMVisual>>& Visuals() const { return visuals_; }

    // Placement.
    HRESULT GetPosition(IDirect3DRMFrame* ref, D3DVECTOR* out);
    HRESULT SetPosition(IDirect3DRMFrame* ref, D3DVALUE x, D3DVALUE y, D3DVALUE z);
    HRESULT GetOrientation(IDirect3DRMFrame* ref, D3DVECTOR* dir, D3DVECTOR* up);
    // The frame's +z axis is turned to dir and +y as close to up as possible;
    // position and scale are kept.
    HRESULT SetOrientation(IDirect3DRMFrame* ref, D3DVALUE dx, D3DVALUE dy, D3DVALUE dz,
                           D3DVALUE ux, D3DVALUE uy, D3DVALUE uz);
    // Rotation and velocity are kept in the parent's coordinates (ref only
    // converts the values given or returned). Each Tick turns the frame's
    // axes by theta * delta about the axis through the frame's own origin,
    // then moves the origin by velocity * delta. Since the turn is about the
    // frame's origin it adds no velocity, so withRotation changes nothing.
    HRESULT GetRotation(IDirect3DRMFrame* ref, D3DVECTOR* axis, D3DVALUE* theta);
    HRESULT SetRotation(IDirect3DRMFrame* ref, D3DVALUE x, D3DVALUE y, D3DVALUE z,
                        D3DVALUE theta);
    HRESULT GetVelocity(IDirect3DRMFrame* ref, D3DVECTOR* out, BOOL withRotation);
    HRESULT SetVelocity(IDirect3DRMFrame* ref, D3DVALUE x, D3DVALUE y, D3DVALUE z,
                        BOOL withRotation);

    HRESULT AddTranslation(D3DRMCOMBINETYPE combine, D3DVALUE x, D3DVALUE y, D3DVALUE z);
    HRESULT AddScale(D3DRMCOMBINETYPE combine, D3DVALUE sx, D3DVALUE sy, D3DVALUE sz);
    HRESULT AddRotation(D3DRMCOMBINETYPE combine, D3DVALUE x, D3DVALUE y, D3DVALUE z,
                        D3DVALUE theta);
    HRESULT AddTransform(D3DRMCOMBINETYPE combine, const D3DRMMATRIX4D matrix);
    // The local transform (own coordinates to parent's).
    HRESULT GetTransform(D3DRMMATRIX4D out);
    // Own coordinates to world coordinates, and back.
    HRESULT Transform(D3DVECTOR* dst, const D3DVECTOR* src);
    HRESULT InverseTransform(D3DVECTOR* dst, const D3DVECTOR* src);
    // The frame's own-to-world matrix.
    void WorldMatrix(D3DRMMATRIX4D out) const;
    const float* LocalMatrix() const { return &local_[0][0]; }

    // Turns the frame's +z axis towards target's origin, working in ref's
    // axes (the parent's when ref is null). D3DRMCONSTRAIN_Z: no roll, ref's
    // +y is the up hint; D3DRMCONSTRAIN_Y: the frame only turns about ref's
    // y axis (its y axis becomes ref's y); D3DRMCONSTRAIN_X: it only turns
    // about ref's x axis (its x axis becomes ref's x). A target at the
    // frame's own origin (nothing to look along) leaves the frame as it is
    // and succeeds. Scale and position are kept.
    HRESULT LookAt(IDirect3DRMFrame* target, IDirect3DRMFrame* ref,
                   D3DRMFRAMECONSTRAINT constraint);

    // Move callbacks run during IDirect3DRM::Tick after the frame has moved,
    // in the order they were added.
    HRESULT AddMoveCallback(D3DRMFRAMEMOVECALLBACK callback, void* arg);
    HRESULT DeleteMoveCallback(D3DRMFRAMEMOVECALLBACK callback, void* arg);
    // Advances the frame by delta time units of its velocity and rotation,
    // then runs its move callbacks (used by Tick). A callback that throws
    // gives E_FAIL (D3DRMERR_BADALLOC when out of memory); the others still run.
    HRESULT Move(D3DVALUE delta);

    // Appearance. The scene background belongs to the topmost frame; setting
    // it on any frame sets it on the scene. Default black.
    HRESULT SetSceneBackground(D3DCOLOR color);
    HRESULT SetSceneBackgroundRGB(D3DVALUE r, D3DVALUE g, D3DVALUE b);
    D3DCOLOR GetSceneBackground();
    // Frame colour, used with D3DRMMATERIAL_FROMFRAME. Default white.
    HRESULT SetColor(D3DCOLOR color);
    HRESULT SetColorRGB(D3DVALUE r, D3DVALUE g, D3DVALUE b);
    D3DCOLOR GetColor();
    HRESULT SetMaterialMode(D3DRMMATERIALMODE mode);
    D3DRMMATERIALMODE GetMaterialMode();
    // Frame texture: travels with the frame colour. Under FROMFRAME the
    // frame's colour replaces the colours of every face it shows, and its
    // texture, when it has one, replaces their textures (faces need texture
    // coordinates to show it); a frame without a texture leaves the faces'
    // own. Frames below in FROMPARENT mode show both the same way; FROMMESH
    // goes back to the faces' own colours and textures. Default none.
    HRESULT SetTexture(IDirect3DRMTexture* texture);
    HRESULT GetTexture(IDirect3DRMTexture** out);

    // Loads an X file below this frame: top-level frames become children,
    // top-level meshes visuals. source is a file name, or a D3DRMLOADMEMORY*
    // with D3DRMLOAD_FROMMEMORY; objectId selects one top-level object by
    // name (D3DRMLOAD_BYNAME) or is null for all. On failure (a bad file,
    // out of memory at any point) nothing is attached and the frame's lists
    // are as they were; LastXofError() says why. Implemented with the X-file
    // reader.
    HRESULT Load(const void* source, const void* objectId, D3DRMLOADOPTIONS options,
                 D3DRMLOADTEXTURECALLBACK callback, void* arg);

    // Bumped on any change of this frame or a frame of its subtree
    // (transform, hierarchy, lights, visuals, appearance); lets caches
    // (bounding boxes, the renderer) notice edits. Edits inside a visual bump
    // the visual's own generation instead. Values are unique in the process.
    std::uint64_t Generation() const { return generation_; }

protected:
    void OnFinalRelease() override;

private:
    // True when `frame` is this frame or one of its ancestors.
    bool IsAncestorOrSelf(const IDirect3DRMFrame* frame) const;
    // True when `frame` can be reached from this frame through children and
    // frames used as visuals.
    bool Reaches(const IDirect3DRMFrame* frame, int depth) const;
    void Touch();
    // Enters or leaves the set of frames that Tick moves.
    HRESULT UpdateMoving();
    // Matrix taking ref's coordinates (null: the parent's) to world.
    void RefMatrix(IDirect3DRMFrame* ref, D3DRMMATRIX4D out) const;
    void ParentMatrix(D3DRMMATRIX4D out) const;

    IDirect3DRMFrame* parent_ = nullptr;
    std::vector<RefPtr<IDirect3DRMFrame>> children_;
    std::vector<RefPtr<IDirect3DRMLight>> lights_;
    std::vector<RefPtr<IDirect3DRMVisual>> visuals_;
    D3DRMMATRIX4D local_ = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    D3DVECTOR velocity_;
    D3DVECTOR rotationAxis_{0, 1, 0};
    D3DVALUE rotationTheta_ = 0;
    std::vector<std::pair<D3DRMFRAMEMOVECALLBACK, void*>> moveCallbacks_;
    D3DCOLOR background_ = 0xFF000000u;
    D3DCOLOR color_ = 0xFFFFFFFFu;
    D3DRMMATERIALMODE materialMode_ = D3DRMMATERIAL_FROMMESH;
    RefPtr<IDirect3DRMTexture> texture_;
    std::uint64_t generation_ = 0;
    bool moving_ = false;
};
