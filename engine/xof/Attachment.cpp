#include "engine/xof/Attachment.h"

#include <algorithm>

#include "engine/xof/XofCommon.h"

namespace xof {
namespace {

template <class T>
std::size_t Occurrences(const std::vector<RefPtr<T>>& list, const T* item) {
    return static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [&](const RefPtr<T>& p) { return p.Get() == item; }));
}

template <class T>
bool SameSequence(const std::vector<RefPtr<T>>& a, const std::vector<RefPtr<T>>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const RefPtr<T>& x, const RefPtr<T>& y) { return x.Get() == y.Get(); });
}

}  // namespace

Attachment::Attachment(IDirect3DRMFrame* target) : target_(target), visualsBefore_(target->Visuals()) {}

Attachment::~Attachment() {
    if (!committed_) Rollback();
}

void Attachment::AddChild(IDirect3DRMFrame* child) {
    // Reserve first, so that the record of what to undo never fails after
    // the frame has changed.
    addedChildren_.reserve(addedChildren_.size() + 1);
    const bool already = child->Parent() == target_;
    CheckEngineCall(target_->AddChild(child), D3DRMERR_BADVALUE, "cannot add a loaded frame");
    if (!already) addedChildren_.emplace_back(child);
}

void Attachment::AddVisual(IDirect3DRMVisual* visual) {
    addedVisuals_.reserve(addedVisuals_.size() + 1);
    CheckEngineCall(target_->AddVisual(visual), D3DRMERR_BADVALUE, "cannot add a loaded mesh");
    addedVisuals_.emplace_back(visual);
}

void Attachment::Rollback() noexcept {
    // Deleting only shrinks the target's lists and re-adding refills room
    // they had, so nothing here should throw; if the frame code ever does,
    // a partly restored frame is still better than std::terminate.
    try {
        for (auto it = addedChildren_.rbegin(); it != addedChildren_.rend(); ++it)
            if ((*it)->Parent() == target_) target_->DeleteChild(it->Get());
        RestoreVisuals();
    } catch (...) {
    }
}

// Adding a visual appends it (or leaves the list as it is when the frame
// already shows it); deleting takes out its first occurrence. Removing one
// occurrence of each surplus visual gives back the old contents, and, when
// a visual the target already showed lost its earlier place, deleting and
// re-adding every old visual in order gives back the old order.
void Attachment::RestoreVisuals() {
    for (auto it = addedVisuals_.rbegin(); it != addedVisuals_.rend(); ++it) {
        IDirect3DRMVisual* v = it->Get();
        if (Occurrences(target_->Visuals(), v) > Occurrences(visualsBefore_, v)) target_->DeleteVisual(v);
    }
    if (SameSequence(target_->Visuals(), visualsBefore_)) return;
    for (const auto& v : visualsBefore_) {
        target_->DeleteVisual(v.Get());
        target_->AddVisual(v.Get());
    }
}

}  // namespace xof
