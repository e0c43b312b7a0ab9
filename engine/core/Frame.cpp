// Frames: hierarchy, placement, motion and appearance.
#include "engine/Frame.h"

#include <algorithm>
#include <atomic>

#include "engine/Light.h"
#include "engine/Texture.h"
#include "engine/core/Guard.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Registry.h"

using qmath::Mat4;

namespace {

// How many frames are currently used as visuals of other frames. While it is
// zero a hierarchy cycle can only come through parent links, which is cheap
// to check.
std::atomic<long> gFrameVisuals{0};

// Frame visuals and subtrees deeper than this are treated as cycles.
constexpr int kMaxDepth = 4096;

Mat4 WorldOf(const IDirect3DRMFrame* frame) {
    // A null frame gives the default Mat4, which this file uses as the world's own matrix.
    // Parentless frames therefore treat parent coordinates as world coordinates.
    Mat4 m;
    if (frame) frame->WorldMatrix(m.m);
    return m;
}

template <class T>
bool EraseOne(std::vector<RefPtr<T>>& list, const T* item) {
    auto it = std::find_if(list.begin(), list.end(), [&](const RefPtr<T>& p) { return p.Get() == item; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// Linear part of the matrix that maps directions given in `from` coordinates
// to `to` coordinates (both given as to-world matrices).
Mat4 Between(const Mat4& fromWorld, const Mat4& toWorld) {
    // With row vectors, a point goes from from-coordinates to world by fromWorld and back out by
    // the inverse of toWorld, hence fromWorld * inverse(toWorld).
    Mat4 inv;
    qmath::Inverse(toWorld, &inv);
    return qmath::Multiply(fromWorld, inv);
}

// Frames hand what they hold to one list per thread instead of releasing it
// in their destructor, so that destroying a chain of any depth (children, or
// frames used as visuals) runs in a loop rather than recursing down the
// stack. The outermost destructor owns the list on its own stack (so it
// never outlives the thread's other objects); nested ones add to it. The
// list is a stack: a frame's own holdings are released before the rest of
// its parent's, in the order the frame listed them, as a recursive release
// would.
thread_local std::vector<RefPtr<IUnknown>>* gPending = nullptr;

template <class T>
void Defer(std::vector<RefPtr<T>>& held) {
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        try {
            gPending->push_back(std::move(*it));
        } catch (...) {
            it->Reset();  // out of memory: release it here, recursing once
        }
    }
    held.clear();
}

}  // namespace

IDirect3DRMFrame::IDirect3DRMFrame() : generation_(registry::NextGeneration()) {}

IDirect3DRMFrame::~IDirect3DRMFrame() {
    // Leaving the moving set and clearing the back pointers of lights and children comes first, so
    // nothing keeps pointing at this frame. Each frame visual undoes the count that AddVisual
    // added.
    if (moving_) registry::SetMoving(this, false);
    for (auto& light : lights_) light->frame_ = nullptr;
    for (auto& child : children_) child->parent_ = nullptr;
    for (auto& v : visuals_)
        if (dynamic_cast<IDirect3DRMFrame*>(v.Get())) --gFrameVisuals;
    // Members die in reverse order of declaration: visuals, lights, then
    // children; the stack takes them the other way round.
    if (gPending) {
        // A nested destructor only adds its holdings to the outermost one's list and returns.
        Defer(children_);
        Defer(lights_);
        Defer(visuals_);
        return;
    }
    // Releasing an entry may destroy another frame, whose destructor sees gPending set and pushes
    // onto this same list. A chain of any length is thus freed by this loop at constant stack
    // depth.
    std::vector<RefPtr<IUnknown>> pending;
    gPending = &pending;
    Defer(children_);
    Defer(lights_);
    Defer(visuals_);
    while (!pending.empty()) {
        // Released at the end of the turn; what it held joins the list.
        RefPtr<IUnknown> next = std::move(pending.back());
        pending.pop_back();
    }
    // Resetting lets the next unrelated destruction on this thread start its own list.
    gPending = nullptr;
}

void IDirect3DRMFrame::OnFinalRelease() {
    // Tick must not pick up a frame that is being destroyed.
    if (moving_) {
        registry::SetMoving(this, false);
        moving_ = false;
    }
    IDirect3DRMObject::OnFinalRelease();
}

HRESULT IDirect3DRMFrame::Clone(IDirect3DRMObject** out) {
    if (!out) return D3DRMERR_BADVALUE;
    return engine::Guarded([&] {
        // The copy takes the transform, motion and appearance, but no parent, children, lights,
        // visuals or move callbacks. Its RefPtr releases it if anything fails before Detach, and
        // UpdateMoving registers it when the copied velocity or rotation makes it move.
        auto copy = RefPtr<IDirect3DRMFrame>::Adopt(new IDirect3DRMFrame);
        std::memcpy(copy->local_, local_, sizeof local_);
        copy->velocity_ = velocity_;
        copy->rotationAxis_ = rotationAxis_;
        copy->rotationTheta_ = rotationTheta_;
        copy->background_ = background_;
        copy->color_ = color_;
        copy->materialMode_ = materialMode_;
        copy->texture_ = texture_;
        const HRESULT hr = copy->UpdateMoving();
        if (FAILED(hr)) return hr;
        *out = copy.Detach();
        return D3DRM_OK;
    });
}

// ---- hierarchy -------------------------------------------------------------

bool IDirect3DRMFrame::IsAncestorOrSelf(const IDirect3DRMFrame* frame) const {
    // Walks the parent chain only; visuals are not followed here.
    for (const IDirect3DRMFrame* f = this; f; f = f->parent_)
        if (f == frame) return true;
    return false;
}

bool IDirect3DRMFrame::Reaches(const IDirect3DRMFrame* frame, int depth) const {
    // Going past kMaxDepth counts as reaching, so a graph that is too deep is refused like a
    // cycle. Both children and frames used as visuals are followed.
    if (this == frame || depth > kMaxDepth) return true;
    for (const auto& c : children_)
        if (c->Reaches(frame, depth + 1)) return true;
    for (const auto& v : visuals_)
        if (auto* f = dynamic_cast<const IDirect3DRMFrame*>(v.Get()))
            if (f->Reaches(frame, depth + 1)) return true;
    return false;
}

void IDirect3DRMFrame::Touch() {
    // One new generation is stamped on this frame and on every ancestor, so a root's generation
    // changes whenever anything below it does.
    const std::uint64_t g = registry::NextGeneration();
    for (IDirect3DRMFrame* f = this; f; f = f->parent_) f->generation_ = g;
}

HRESULT IDirect3DRMFrame::AddChild(IDirect3DRMFrame* child) {
    if (!child) return D3DRMERR_BADVALUE;
    // Adding this frame or one of its ancestors as a child would close a loop of parent links.
    if (IsAncestorOrSelf(child)) return D3DRMERR_BADVALUE;
    // Frame visuals can close a loop that parent links do not show. The costlier search therefore
    // runs only while any frame is used as a visual.
    if (gFrameVisuals.load() > 0 && child->Reaches(this, 0)) return D3DRMERR_BADVALUE;
    // Re-adding an existing child is a no-op that stamps nothing.
    if (child->parent_ == this) return D3DRM_OK;
    return engine::Guarded([&] {
        // keep holds the child while it is erased from its old parent, whose list may have held
        // the only reference. Because the reserve comes before any change, a failed reserve leaves
        // the child under its old parent.
        RefPtr<IDirect3DRMFrame> keep(child);
        children_.reserve(children_.size() + 1);  // the only step that may fail
        if (IDirect3DRMFrame* old = child->parent_) {
            EraseOne(old->children_, child);
            old->Touch();
        }
        children_.push_back(std::move(keep));
        child->parent_ = this;
        Touch();
        return D3DRM_OK;
    });
}

HRESULT IDirect3DRMFrame::DeleteChild(IDirect3DRMFrame* child) {
    if (!child) return D3DRMERR_BADVALUE;
    if (child->parent_ != this) return D3DRMERR_NOTFOUND;
    // keep stops the erase from destroying the child mid-call; afterwards the child is a root with
    // no parent.
    RefPtr<IDirect3DRMFrame> keep(child);
    child->parent_ = nullptr;
    EraseOne(children_, child);
    Touch();
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::GetChildren(IDirect3DRMFrameArray** out) {
    if (!out) return D3DRMERR_BADVALUE;
    return engine::Guarded([&] {
        *out = new IDirect3DRMFrameArray(children_);
        return D3DRM_OK;
    });
}

HRESULT IDirect3DRMFrame::AddLight(IDirect3DRMLight* light) {
    if (!light) return D3DRMERR_BADVALUE;
    return engine::Guarded([&] {
        RefPtr<IDirect3DRMLight> keep(light);
        lights_.reserve(lights_.size() + 1);  // the only step that may fail
        // A light belongs to one frame at a time and is moved here from its old frame. Re-adding
        // it to this frame removes and appends it again, so it never appears twice. The old !=
        // this test avoids a second stamp, since Touch below stamps this chain anyway.
        if (IDirect3DRMFrame* old = light->frame_) {
            EraseOne(old->lights_, light);
            if (old != this) old->Touch();
        }
        lights_.push_back(std::move(keep));
        light->frame_ = this;
        Touch();
        return D3DRM_OK;
    });
}

HRESULT IDirect3DRMFrame::DeleteLight(IDirect3DRMLight* light) {
    if (!light) return D3DRMERR_BADVALUE;
    RefPtr<IDirect3DRMLight> keep(light);
    // keep stops the erase from releasing the light while it is still used here.
    if (light->frame_ != this || !EraseOne(lights_, light)) return D3DRMERR_NOTFOUND;
    light->frame_ = nullptr;
    Touch();
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::GetLights(IDirect3DRMLightArray** out) {
    if (!out) return D3DRMERR_BADVALUE;
    return engine::Guarded([&] {
        *out = new IDirect3DRMLightArray(lights_);
        return D3DRM_OK;
    });
}

HRESULT IDirect3DRMFrame::AddVisual(IDirect3DRMVisual* visual) {
    if (!visual) return D3DRMERR_BADVALUE;
    // A visual may be added more than once, and only frames need the cycle check.
    auto* frame = dynamic_cast<IDirect3DRMFrame*>(visual);
    // A frame shown inside its own subtree would draw itself forever.
    if (frame && frame->Reaches(this, 0)) return D3DRMERR_BADVALUE;
    return engine::Guarded([&] {
        visuals_.emplace_back(visual);
        // This count is what lets AddChild skip its deep search while no frame is a visual.
        if (frame) ++gFrameVisuals;
        Touch();
        return D3DRM_OK;
    });
}

HRESULT IDirect3DRMFrame::DeleteVisual(IDirect3DRMVisual* visual) {
    if (!visual) return D3DRMERR_BADVALUE;
    RefPtr<IDirect3DRMVisual> keep(visual);
    if (!EraseOne(visuals_, visual)) return D3DRMERR_NOTFOUND;
    if (dynamic_cast<IDirect3DRMFrame*>(visual)) --gFrameVisuals;
    Touch();
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::GetVisuals(IDirect3DRMVisualArray** out) {
    if (!out) return D3DRMERR_BADVALUE;
    return engine::Guarded([&] {
        *out = new IDirect3DRMVisualArray(visuals_);
        return D3DRM_OK;
    });
}

HRESULT IDirect3DRMFrame::GetParent(IDirect3DRMFrame** out) { return HandOut(parent_, out); }

// A frame with no parent is its own scene.
HRESULT IDirect3DRMFrame::GetScene(IDirect3DRMFrame** out) {
    IDirect3DRMFrame* top = this;
    while (top->parent_) top = top->parent_;
    return HandOut(top, out);
}

// ---- placement -------------------------------------------------------------

void IDirect3DRMFrame::WorldMatrix(D3DRMMATRIX4D out) const {
    // With row vectors, the local matrix comes first, then each ancestor's local matrix out to the
    // root. Example: a frame at (1, 0, 0) under a parent translated by (0, 2, 0) has world
    // translation (1, 2, 0).
    Mat4 m = Mat4::From(local_);
    for (const IDirect3DRMFrame* p = parent_; p; p = p->parent_)
        m = qmath::Multiply(m, Mat4::From(p->local_));
    m.CopyTo(out);
}

void IDirect3DRMFrame::ParentMatrix(D3DRMMATRIX4D out) const { WorldOf(parent_).CopyTo(out); }

void IDirect3DRMFrame::RefMatrix(IDirect3DRMFrame* ref, D3DRMMATRIX4D out) const {
    // A null ref means the parent's coordinates, not world ones.
    if (ref)
        ref->WorldMatrix(out);
    else
        ParentMatrix(out);
}

HRESULT IDirect3DRMFrame::GetPosition(IDirect3DRMFrame* ref, D3DVECTOR* out) {
    if (!out) return D3DRMERR_BADVALUE;
    // With a null ref, the local translation row is returned as is, giving the position in parent
    // coordinates. Otherwise the world origin is taken into ref's coordinates.
    if (!ref) {
        *out = D3DVECTOR{local_[3][0], local_[3][1], local_[3][2]};
        return D3DRM_OK;
    }
    Mat4 world = WorldOf(this), inv;
    qmath::Inverse(WorldOf(ref), &inv);
    *out = qmath::TransformPoint(D3DVECTOR{world.m[3][0], world.m[3][1], world.m[3][2]}, inv);
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::SetPosition(IDirect3DRMFrame* ref, D3DVALUE x, D3DVALUE y, D3DVALUE z) {
    D3DVECTOR p{x, y, z};
    if (ref) {
        // The point, given in ref coordinates, is moved into parent coordinates before it becomes
        // the translation row; only that row changes.
        Mat4 toParent = Between(WorldOf(ref), WorldOf(parent_));
        p = qmath::TransformPoint(p, toParent);
    }
    local_[3][0] = p.x;
    local_[3][1] = p.y;
    local_[3][2] = p.z;
    Touch();
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::GetOrientation(IDirect3DRMFrame* ref, D3DVECTOR* dir, D3DVECTOR* up) {
    if (!dir || !up) return D3DRMERR_BADVALUE;
    Mat4 m = Mat4::From(local_);
    // Rows 2 and 1 of the matrix are the frame's z and y axes, and normalizing drops any scale.
    // Without a ref, the local matrix gives them relative to the parent.
    if (ref) m = Between(WorldOf(this), WorldOf(ref));
    D3DVECTOR z{m.m[2][0], m.m[2][1], m.m[2][2]};
    D3DVECTOR y{m.m[1][0], m.m[1][1], m.m[1][2]};
    qmath::Normalize(&z);
    qmath::Normalize(&y);
    *dir = z;
    *up = y;
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::SetOrientation(IDirect3DRMFrame* ref, D3DVALUE dx, D3DVALUE dy,
                                         D3DVALUE dz, D3DVALUE ux, D3DVALUE uy, D3DVALUE uz) {
    D3DVECTOR d{dx, dy, dz}, u{ux, uy, uz};
    if (ref) {
        Mat4 toParent = Between(WorldOf(ref), WorldOf(parent_));
        d = qmath::TransformDirection(d, toParent);
        u = qmath::TransformDirection(u, toParent);
    }
    // A zero direction is refused before anything changes.
    if (!qmath::Normalize(&d)) return D3DRMERR_BADVALUE;
    // x = up x dir, y = dir x x: a left-handed basis with z along dir and y
    // as close to up as possible. An up parallel to dir is replaced by the
    // parent's y axis (or x axis when dir is vertical).
    D3DVECTOR x = qmath::Cross(u, d);
    // The second test also catches an up that is only nearly parallel, whose cross product is tiny
    // but still normalizes. Example: dir (0, 0, 1) and up (0, 1, 0) give x (1, 0, 0) and y (0, 1,
    // 0).
    if (!qmath::Normalize(&x) || qmath::Length(qmath::Cross(u, d)) < 1e-6f * qmath::Length(u)) {
        x = qmath::Cross(D3DVECTOR{0, 1, 0}, d);
        if (!qmath::Normalize(&x)) {
            x = qmath::Cross(D3DVECTOR{1, 0, 0}, d);
            qmath::Normalize(&x);
        }
    }
    D3DVECTOR y = qmath::Cross(d, x);
    // Each axis keeps its old length, so a frame scaled by 2 along x stays so. The translation row
    // is left as it was.
    const D3DVALUE sx = qmath::Length(D3DVECTOR{local_[0][0], local_[0][1], local_[0][2]});
    const D3DVALUE sy = qmath::Length(D3DVECTOR{local_[1][0], local_[1][1], local_[1][2]});
    const D3DVALUE sz = qmath::Length(D3DVECTOR{local_[2][0], local_[2][1], local_[2][2]});
    const D3DVECTOR rows[3] = {qmath::Scale(x, sx), qmath::Scale(y, sy), qmath::Scale(d, sz)};
    for (int i = 0; i < 3; ++i) {
        local_[i][0] = rows[i].x;
        local_[i][1] = rows[i].y;
        local_[i][2] = rows[i].z;
        local_[i][3] = 0;
    }
    Touch();
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::GetRotation(IDirect3DRMFrame* ref, D3DVECTOR* axis, D3DVALUE* theta) {
    if (!axis || !theta) return D3DRMERR_BADVALUE;
    // The axis is kept in parent coordinates, and theta is the angle turned per unit of Move's
    // delta.
    D3DVECTOR a = rotationAxis_;
    if (ref) a = qmath::TransformDirection(a, Between(WorldOf(parent_), WorldOf(ref)));
    *axis = a;
    *theta = rotationTheta_;
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::SetRotation(IDirect3DRMFrame* ref, D3DVALUE x, D3DVALUE y, D3DVALUE z,
                                      D3DVALUE theta) {
    D3DVECTOR a{x, y, z};
    if (ref) a = qmath::TransformDirection(a, Between(WorldOf(ref), WorldOf(parent_)));
    rotationAxis_ = a;
    rotationTheta_ = theta;
    // Motion settings go through UpdateMoving, so the frame joins or leaves the registry's moving
    // set.
    return UpdateMoving();
}

HRESULT IDirect3DRMFrame::GetVelocity(IDirect3DRMFrame* ref, D3DVECTOR* out, BOOL) {
    if (!out) return D3DRMERR_BADVALUE;
    D3DVECTOR v = velocity_;
    if (ref) v = qmath::TransformDirection(v, Between(WorldOf(parent_), WorldOf(ref)));
    *out = v;
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::SetVelocity(IDirect3DRMFrame* ref, D3DVALUE x, D3DVALUE y, D3DVALUE z,
                                      BOOL) {
    D3DVECTOR v{x, y, z};
    if (ref) v = qmath::TransformDirection(v, Between(WorldOf(ref), WorldOf(parent_)));
    velocity_ = v;
    return UpdateMoving();
}

namespace {

void Combine(D3DRMMATRIX4D local, D3DRMCOMBINETYPE combine, const Mat4& t) {
    // With row vectors, BEFORE applies t in the frame's own coordinates first, and AFTER applies
    // it in parent coordinates last. Example: a local translation (5, 0, 0) combined with scaling
    // 2 stays at (5, 0, 0) with doubled axes for BEFORE, and moves to (10, 0, 0) for AFTER.
    Mat4 m = Mat4::From(local);
    switch (combine) {
        case D3DRMCOMBINE_REPLACE: m = t; break;
        case D3DRMCOMBINE_BEFORE: m = qmath::Multiply(t, m); break;
        case D3DRMCOMBINE_AFTER: m = qmath::Multiply(m, t); break;
    }
    m.CopyTo(local);
}

bool ValidCombine(D3DRMCOMBINETYPE c) {
    // Callers check this first, since Combine would keep the matrix unchanged for any other value.
    return c == D3DRMCOMBINE_REPLACE || c == D3DRMCOMBINE_BEFORE || c == D3DRMCOMBINE_AFTER;
}

}  // namespace

HRESULT IDirect3DRMFrame::AddTranslation(D3DRMCOMBINETYPE combine, D3DVALUE x, D3DVALUE y,
                                         D3DVALUE z) {
    if (!ValidCombine(combine)) return D3DRMERR_BADVALUE;
    Combine(local_, combine, qmath::Translation(x, y, z));
    Touch();
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::AddScale(D3DRMCOMBINETYPE combine, D3DVALUE sx, D3DVALUE sy,
                                   D3DVALUE sz) {
    if (!ValidCombine(combine)) return D3DRMERR_BADVALUE;
    Combine(local_, combine, qmath::Scaling(sx, sy, sz));
    Touch();
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::AddRotation(D3DRMCOMBINETYPE combine, D3DVALUE x, D3DVALUE y,
                                      D3DVALUE z, D3DVALUE theta) {
    if (!ValidCombine(combine)) return D3DRMERR_BADVALUE;
    Mat4 r;
    // A rotation that RotationMatrix cannot build gives BADVALUE with the transform unchanged.
    if (!qmath::RotationMatrix(D3DVECTOR{x, y, z}, theta, &r)) return D3DRMERR_BADVALUE;
    Combine(local_, combine, r);
    Touch();
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::AddTransform(D3DRMCOMBINETYPE combine, const D3DRMMATRIX4D matrix) {
    if (!matrix || !ValidCombine(combine)) return D3DRMERR_BADVALUE;
    Combine(local_, combine, Mat4::From(matrix));
    Touch();
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::GetTransform(D3DRMMATRIX4D out) {
    // The matrix returned is the local one, relative to the parent.
    if (!out) return D3DRMERR_BADVALUE;
    std::memcpy(out, local_, sizeof local_);
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::Transform(D3DVECTOR* dst, const D3DVECTOR* src) {
    if (!dst || !src) return D3DRMERR_BADVALUE;
    *dst = qmath::TransformPoint(*src, WorldOf(this));
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::InverseTransform(D3DVECTOR* dst, const D3DVECTOR* src) {
    if (!dst || !src) return D3DRMERR_BADVALUE;
    Mat4 inv;
    // A singular world matrix, as from a zero scale, has no inverse and gives BADVALUE.
    if (!qmath::Inverse(WorldOf(this), &inv)) return D3DRMERR_BADVALUE;
    *dst = qmath::TransformPoint(*src, inv);
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::LookAt(IDirect3DRMFrame* target, IDirect3DRMFrame* ref,
                                 D3DRMFRAMECONSTRAINT constraint) {
    if (!target) return D3DRMERR_BADVALUE;
    if (constraint != D3DRMCONSTRAIN_Z && constraint != D3DRMCONSTRAIN_Y &&
        constraint != D3DRMCONSTRAIN_X)
        return D3DRMERR_BADVALUE;
    // The direction runs between the two origins in world coordinates and is then expressed in
    // ref's axes.
    const Mat4 world = WorldOf(this), targetWorld = WorldOf(target);
    const D3DVECTOR d = {targetWorld.m[3][0] - world.m[3][0], targetWorld.m[3][1] - world.m[3][1],
                         targetWorld.m[3][2] - world.m[3][2]};
    // Work in ref's axes (the parent's when ref is null).
    Mat4 refWorld;
    RefMatrix(ref, refWorld.m);
    Mat4 toRef;
    qmath::Inverse(refWorld, &toRef);
    D3DVECTOR dir = qmath::TransformDirection(d, toRef);
    D3DVECTOR up{0, 1, 0};
    switch (constraint) {
        case D3DRMCONSTRAIN_Z: break;
        // The Y constraint flattens the direction onto ref's xz plane, so the frame only turns
        // about ref's y axis.
        case D3DRMCONSTRAIN_Y: dir.y = 0; break;
        case D3DRMCONSTRAIN_X: {
            dir.x = 0;
            // Keep x along ref's x: up = dir x (1, 0, 0) in the left-handed basis.
            D3DVECTOR n = dir;
            // Under the X constraint, a target straight along ref's x leaves nothing to look
            // along, so the orientation stays.
            if (!qmath::Normalize(&n)) return D3DRM_OK;
            up = qmath::Cross(n, D3DVECTOR{1, 0, 0});
            break;
        }
    }
    // Nothing to look along (target at our origin): leave the orientation.
    if (!(qmath::Length(dir) > 1e-12f)) return D3DRM_OK;
    // The result goes back to parent coordinates, because SetOrientation with a null ref takes
    // them; the position is untouched.
    Mat4 refToParent = Between(refWorld, WorldOf(parent_));
    const D3DVECTOR pd = qmath::TransformDirection(dir, refToParent);
    const D3DVECTOR pu = qmath::TransformDirection(up, refToParent);
    return SetOrientation(nullptr, pd.x, pd.y, pd.z, pu.x, pu.y, pu.z);
}

// ---- motion ----------------------------------------------------------------

HRESULT IDirect3DRMFrame::UpdateMoving() {
    // A frame counts as moving with any velocity, a non-zero theta about a non-zero axis, or any
    // move callback. The registry is told only on a change, and moving_ is set after that call, so
    // a failed registration leaves the flag as it was.
    const bool moving = velocity_.x != 0 || velocity_.y != 0 || velocity_.z != 0 ||
                        (rotationTheta_ != 0 && qmath::Length(rotationAxis_) > 0) ||
                        !moveCallbacks_.empty();
    if (moving == moving_) return D3DRM_OK;
    return engine::Guarded([&] {
        registry::SetMoving(this, moving);
        moving_ = moving;
        return D3DRM_OK;
    });
}

HRESULT IDirect3DRMFrame::AddMoveCallback(D3DRMFRAMEMOVECALLBACK callback, void* arg) {
    if (!callback) return D3DRMERR_BADVALUE;
    const HRESULT hr = engine::Guarded([&] {
        moveCallbacks_.emplace_back(callback, arg);
        return D3DRM_OK;
    });
    return FAILED(hr) ? hr : UpdateMoving();
}

HRESULT IDirect3DRMFrame::DeleteMoveCallback(D3DRMFRAMEMOVECALLBACK callback, void* arg) {
    // The first matching callback-and-argument pair is removed, so the same pair added twice needs
    // two deletes.
    auto it = std::find(moveCallbacks_.begin(), moveCallbacks_.end(), std::make_pair(callback, arg));
    if (it == moveCallbacks_.end()) return D3DRMERR_NOTFOUND;
    moveCallbacks_.erase(it);
    return UpdateMoving();
}

HRESULT IDirect3DRMFrame::Move(D3DVALUE delta) {
    bool changed = false;
    Mat4 r;
    // The angle is theta * delta, and each axis row is turned by r about the axis given in parent
    // space.
    if (rotationTheta_ != 0 && qmath::RotationMatrix(rotationAxis_, rotationTheta_ * delta, &r)) {
        // Turn the frame's axes about the rotation axis (parent's coordinates)
        // through its own origin; the position stays.
        for (int i = 0; i < 3; ++i) {
            const D3DVECTOR row = qmath::TransformDirection(
                D3DVECTOR{local_[i][0], local_[i][1], local_[i][2]}, r);
            local_[i][0] = row.x;
            local_[i][1] = row.y;
            local_[i][2] = row.z;
        }
        changed = true;
    }
    if (velocity_.x != 0 || velocity_.y != 0 || velocity_.z != 0) {
        // Example: velocity (1, 0, 0) with delta 0.5 moves the frame 0.5 along the parent's x.
        local_[3][0] += velocity_.x * delta;
        local_[3][1] += velocity_.y * delta;
        local_[3][2] += velocity_.z * delta;
        changed = true;
    }
    if (changed) Touch();
    // By index: a callback may add or remove callbacks.
    HRESULT result = D3DRM_OK;
    for (std::size_t i = 0; i < moveCallbacks_.size(); ++i) {
        // The entry is copied because a callback may change the list under it. Every callback
        // runs, and the first failure is what Move returns.
        const auto entry = moveCallbacks_[i];
        const HRESULT hr = engine::Guarded([&] {
            entry.first(this, entry.second, delta);
            return D3DRM_OK;
        });
        if (SUCCEEDED(result)) result = hr;
    }
    return result;
}

// ---- appearance ------------------------------------------------------------

HRESULT IDirect3DRMFrame::SetSceneBackground(D3DCOLOR color) {
    // The background lives on the root only, so any frame of a hierarchy sets and reads the same
    // value. A frame later moved under another root reads that root's value.
    IDirect3DRMFrame* top = this;
    while (top->parent_) top = top->parent_;
    top->background_ = color;
    top->Touch();
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::SetSceneBackgroundRGB(D3DVALUE r, D3DVALUE g, D3DVALUE b) {
    return SetSceneBackground(D3DRMCreateColorRGB(r, g, b));
}

D3DCOLOR IDirect3DRMFrame::GetSceneBackground() {
    const IDirect3DRMFrame* top = this;
    while (top->parent_) top = top->parent_;
    return top->background_;
}

HRESULT IDirect3DRMFrame::SetColor(D3DCOLOR color) {
    color_ = color;
    Touch();
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::SetColorRGB(D3DVALUE r, D3DVALUE g, D3DVALUE b) {
    return SetColor(D3DRMCreateColorRGB(r, g, b));
}

D3DCOLOR IDirect3DRMFrame::GetColor() { return color_; }

HRESULT IDirect3DRMFrame::SetMaterialMode(D3DRMMATERIALMODE mode) {
    // Any other mode is refused and the frame is left unchanged.
    if (mode != D3DRMMATERIAL_FROMMESH && mode != D3DRMMATERIAL_FROMPARENT &&
        mode != D3DRMMATERIAL_FROMFRAME)
        return D3DRMERR_BADVALUE;
    materialMode_ = mode;
    Touch();
    return D3DRM_OK;
}

D3DRMMATERIALMODE IDirect3DRMFrame::GetMaterialMode() { return materialMode_; }

HRESULT IDirect3DRMFrame::SetTexture(IDirect3DRMTexture* texture) {
    // A null texture clears the frame's texture.
    texture_.Assign(texture);
    Touch();
    return D3DRM_OK;
}

HRESULT IDirect3DRMFrame::GetTexture(IDirect3DRMTexture** out) { return HandOut(texture_.Get(), out); }
