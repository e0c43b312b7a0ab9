/*
 * Indexes the named frames and named mesh builders below a scope frame once, at construction, and
 * then answers name lookups from those maps before falling back to the engine's process-wide
 * named-object lookup. The maps keep raw pointers, so the scope's objects must outlive this
 * object.
 */
#include "xfile/RecordTargets.h"

#include <vector>

#include "scene/Clear.h"

TRecordTargets::TRecordTargets(IDirect3DRM* rm, IDirect3DRMFrame* scope) : rm_(rm) {
    if (scope) Index(scope);
}

// Walks with a stack of its own, so a deep chain of frames cannot exhaust
// the call stack. Later frames overwrite earlier ones of the same name.
void TRecordTargets::Index(IDirect3DRMFrame* scope) {
    std::vector<IDirect3DRMFrame*> stack;
    // Children are pushed in reverse so the first child is popped first: children A, B push B then
    // A, and A is visited next.
    for (auto it = scope->Children().rbegin(); it != scope->Children().rend(); ++it)
        stack.push_back(it->Get());
    while (!stack.empty()) {
        IDirect3DRMFrame* frame = stack.back();
        stack.pop_back();
        if (!frame->Name().empty()) frames_[frame->Name()] = frame;
        for (const RefPtr<IDirect3DRMVisual>& visual : frame->Visuals())
            if (IsBuilder(visual.Get()) && !visual->Name().empty())
                if (auto* builder = dynamic_cast<IDirect3DRMMeshBuilder*>(visual.Get()))
                    builders_[builder->Name()] = builder;
        for (auto it = frame->Children().rbegin(); it != frame->Children().rend(); ++it)
            stack.push_back(it->Get());
    }
}

RefPtr<IDirect3DRMObject> TRecordTargets::Named(const std::string& name) const {
    RefPtr<IDirect3DRMObject> object;
    // A null root and a failed lookup both give null.
    if (!rm_ || FAILED(rm_->GetNamedObject(name.c_str(), object.Put()))) return nullptr;
    return object;
}

RefPtr<IDirect3DRMFrame> TRecordTargets::Frame(const std::string& name) const {
    if (name.empty()) return nullptr;
    if (auto found = frames_.find(name); found != frames_.end())
        return RefPtr<IDirect3DRMFrame>(found->second);
    RefPtr<IDirect3DRMObject> object = Named(name);
    // The process-wide object may be of any kind; anything but a frame gives null instead of a
    // wrong cast.
    if (!IsFrame(object.Get())) return nullptr;
    return RefPtr<IDirect3DRMFrame>(dynamic_cast<IDirect3DRMFrame*>(object.Get()));
}

RefPtr<IDirect3DRMObject> TRecordTargets::WrapObject(const std::string& name) const {
    if (name.empty()) return nullptr;
    if (auto found = builders_.find(name); found != builders_.end())
        return RefPtr<IDirect3DRMObject>(found->second);
    // Outside scope, any object of that name is returned, even one that cannot take a wrap.
    return Named(name);
}
