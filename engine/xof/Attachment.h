#pragma once
// Hangs what a Frame::Load built below the target frame, all or nothing:
// when anything fails before Commit(), the destructor takes every frame and
// visual it added off the target again and leaves the target's lists as
// they were.
#include <vector>

#include "engine/Frame.h"

namespace xof {

class Attachment {
public:
    // Copies the target's visual list (so may throw std::bad_alloc before
    // anything is attached).
    explicit Attachment(IDirect3DRMFrame* target);
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    // Raise XofFailure when the target refuses the object.
    void AddChild(IDirect3DRMFrame* child);
    void AddVisual(IDirect3DRMVisual* visual);
    void Commit() { committed_ = true; }

private:
    void Rollback() noexcept;
    void RestoreVisuals();

    IDirect3DRMFrame* target_;
    std::vector<RefPtr<IDirect3DRMVisual>> visualsBefore_;
    std::vector<RefPtr<IDirect3DRMFrame>> addedChildren_;
    std::vector<RefPtr<IDirect3DRMVisual>> addedVisuals_;
    bool committed_ = false;
};

}  // namespace xof
