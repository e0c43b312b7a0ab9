/*
 * Keeps a controller's named TCtrl records in definition order; AddAction creates or updates them,
 * Attach hands their pointers out, and SetFrame points all of them at one frame.
 */
#include "move/TSampleCtrl.h"

TSampleCtrl::TSampleCtrl() = default;
TSampleCtrl::~TSampleCtrl() = default;

void TSampleCtrl::SetFrame(IDirect3DRMFrame* frame) {
    for (auto& [name, ctrl] : actions_) ctrl->Frame = frame;
    frame_ = frame;
}

void TSampleCtrl::Attach(const std::function<void(TCtrl*)>& addBinding) {
    if (!addBinding) return;
    for (auto& [name, ctrl] : actions_) addBinding(ctrl.get());
}

// Linear search by name; names stay unique because AddAction reuses an existing record instead of
// adding a second one.
TCtrl* TSampleCtrl::Action(const std::string& name) const {
    for (const auto& [n, ctrl] : actions_)
        if (n == name) return ctrl.get();
    return nullptr;
}

void TSampleCtrl::SetStep(const std::string& name, float step) {
    if (TCtrl* c = Action(name)) c->Step = step;
}

void TSampleCtrl::SetLimit(const std::string& name, float limit) {
    if (TCtrl* c = Action(name)) c->Limit = limit;
}

void TSampleCtrl::AddAction(const std::string& name, float step, TCtrlAction action,
                            std::int32_t msg, std::uint16_t key, TShiftState shift) {
    TCtrl* c = Action(name);
    if (!c) {
        // Records sit behind unique_ptr so that pointers already handed to a view stay valid when
        // the vector grows.
        actions_.emplace_back(name, std::make_unique<TCtrl>());
        c = actions_.back().second.get();
        c->Owner = this;
    }
    c->Step = step;
    c->Limit = step * 10;
    c->Action = action;
    c->Msg = msg;
    c->Key = key;
    c->Shift = shift;
}
