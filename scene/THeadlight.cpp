#include "scene/THeadlight.h"

namespace {
// The renderer's walk goes no deeper either; a loop that slipped past the
// frame calls still ends here.
constexpr int kMaxDepth = 4096;
}  // namespace

THeadlight::THeadlight(IDirect3DRM* rm) {
    if (!rm || FAILED(rm->CreateLightRGB(D3DRMLIGHT_DIRECTIONAL, 1.0f, 1.0f, 1.0f, light_.Put())))
        light_ = nullptr;
}

THeadlight::~THeadlight() {
    if (light_ && light_->OwnerFrame()) light_->OwnerFrame()->DeleteLight(light_.Get());
}

bool THeadlight::Lit() const { return light_ && light_->OwnerFrame(); }

void THeadlight::Update(IDirect3DRMFrame* camera) {
    if (!light_) return;
    IDirect3DRMFrame* scene = camera;
    while (scene && scene->Parent()) scene = scene->Parent();
    if (scene != walkedScene_ || SceneChangeStamp() != walkedStamp_) sceneLit_ = scene && HoldsOwnLight(scene);
    const bool wanted = enabled_ && camera && !sceneLit_;
    IDirect3DRMFrame* owner = light_->OwnerFrame();
    // Adding or deleting a light marks the frame changed (and the caches
    // behind it stale), so the lists are touched only on a change.
    if (wanted && owner != camera) camera->AddLight(light_.Get());
    else if (!wanted && owner) owner->DeleteLight(light_.Get());
    // Moving the headlight changes no answer: it never counts.
    walkedScene_ = scene;
    walkedStamp_ = SceneChangeStamp();
}

bool THeadlight::HoldsOwnLightAt(IDirect3DRMFrame* frame) const {
    for (const RefPtr<IDirect3DRMLight>& l : frame->Lights())
        if (l.Get() != light_.Get() && l->GetType() != D3DRMLIGHT_AMBIENT) return true;
    return false;
}

bool THeadlight::HoldsOwnLight(IDirect3DRMFrame* root) {
    stack_.clear();
    if (root) stack_.emplace_back(root, 0);
    while (!stack_.empty()) {
        const auto [frame, depth] = stack_.back();
        stack_.pop_back();
        if (HoldsOwnLightAt(frame)) {
            stack_.clear();
            return true;
        }
        if (depth >= kMaxDepth) continue;
        for (const RefPtr<IDirect3DRMFrame>& child : frame->Children()) stack_.emplace_back(child.Get(), depth + 1);
        for (const RefPtr<IDirect3DRMVisual>& visual : frame->Visuals())
            if (auto* shown = dynamic_cast<IDirect3DRMFrame*>(visual.Get())) stack_.emplace_back(shown, depth + 1);
    }
    return false;
}
