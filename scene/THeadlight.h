#pragma once
// The headlight: a white directional light that rides on a camera frame and
// points along the camera's +z, so that a scene without lights of its own
// (files from other programs rarely hold any) shows its shape instead of a
// flat silhouette under the ambient light alone.
//
// It is on the camera only while it is enabled and the scene the camera
// belongs to (the camera's topmost frame, what a viewport renders) holds no
// light of its own. Ambient lights do not count: they light every face
// alike, so a scene lit by them alone still looks flat. The headlight is
// never below a document's scene frame, so it is never saved and never
// shown in the tree.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/Engine.h"

class THeadlight {
public:
    // The light is made with rm; without rm, or when that fails, the
    // headlight never lights anything.
    explicit THeadlight(IDirect3DRM* rm);
    // Takes the light off the frame it is on.
    ~THeadlight();
    THeadlight(const THeadlight&) = delete;
    THeadlight& operator=(const THeadlight&) = delete;

    bool Enabled() const { return enabled_; }
    // Takes effect at the next Update.
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    // Whether the light is on a camera now.
    bool Lit() const;
    IDirect3DRMLight* Light() const { return light_.Get(); }

    // Puts the light on camera, or takes it off, as the rules above say.
    // Run it before every render: the scene may have changed since. It
    // walks the scene only when the scene or the engine's change stamp moved
    // since the last walk (without allocating once its stack has grown), and
    // changes the camera's lights only when the answer changes.
    void Update(IDirect3DRMFrame* camera);

    // True when root, a frame below it or a frame shown as a visual below it
    // holds a light that is not ambient and is not this headlight.
    bool HoldsOwnLight(IDirect3DRMFrame* root);

private:
    bool HoldsOwnLightAt(IDirect3DRMFrame* frame) const;

    RefPtr<IDirect3DRMLight> light_;
    bool enabled_ = true;
    // (frame, depth) still to visit; kept between walks.
    std::vector<std::pair<IDirect3DRMFrame*, int>> stack_;
    // The last walk's scene, its answer, and the stamp after its update.
    IDirect3DRMFrame* walkedScene_ = nullptr;
    bool sceneLit_ = false;
    std::uint64_t walkedStamp_ = 0;
};
