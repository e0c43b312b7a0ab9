#pragma once
// A navigation controller: a table of named actions, each a TCtrl binding
// that says which key message triggers it, what it runs and with what step,
// and the frame they all move. The controller owns its records; a view it
// is attached to only refers to them, so a controller must outlive the
// bindings list it was attached to (or be removed from it first).
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "move/TCtrl.h"

class TSampleCtrl {
public:
    TSampleCtrl();
    virtual ~TSampleCtrl();
    TSampleCtrl(const TSampleCtrl&) = delete;
    TSampleCtrl& operator=(const TSampleCtrl&) = delete;

    // Gives every action and the controller frame (not counted; null stops
    // all actions).
    virtual void SetFrame(IDirect3DRMFrame* frame);
    // Hands every record, in table order, to addBinding (the view's
    // AddBinding). Actions added later are not handed over.
    void Attach(const std::function<void(TCtrl*)>& addBinding);
    // Names that are not in the table are ignored. SetStep leaves Limit.
    void SetStep(const std::string& name, float step);
    void SetLimit(const std::string& name, float limit);
    // Defines or redefines an action; Limit becomes ten times step. A
    // redefined action keeps its record (and so its Frame and bindings).
    void AddAction(const std::string& name, float step, TCtrlAction action, std::int32_t msg,
                   std::uint16_t key, TShiftState shift);

    // The record of an action, or null.
    TCtrl* Action(const std::string& name) const;
    // Every action, in the order it was first defined.
    const std::vector<std::pair<std::string, std::unique_ptr<TCtrl>>>& Actions() const {
        return actions_;
    }
    IDirect3DRMFrame* Frame() const { return frame_; }

private:
    std::vector<std::pair<std::string, std::unique_ptr<TCtrl>>> actions_;
    IDirect3DRMFrame* frame_ = nullptr;
};
