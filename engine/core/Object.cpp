// Reference counting, names, application data and destroy callbacks.
#include "engine/Object.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/Registry.h"

ULONG IUnknown::AddRef() { return ++refs_; }

ULONG IUnknown::Release() {
    if (refs_ == 0) return 0;  // a release too many: ignore rather than free twice
    if (--refs_ != 0) return refs_;
    // Keep one reference while the destroy callbacks run, so a callback that
    // takes and drops a reference does not destroy the object a second time.
    refs_ = 1;
    OnFinalRelease();
    refs_ = 0;
    delete this;
    return 0;
}

IDirect3DRMObject::IDirect3DRMObject() = default;

IDirect3DRMObject::~IDirect3DRMObject() {
    if (!name_.empty()) registry::Rename(this, name_, std::string());
}

void IDirect3DRMObject::OnFinalRelease() {
    // A dying object can no longer be found by name.
    if (!name_.empty()) registry::Rename(this, name_, std::string());
    // Run each callback once, newest first. A callback may delete others;
    // take them off the list one at a time.
    while (!destroyCallbacks_.empty()) {
        auto [callback, arg] = destroyCallbacks_.back();
        destroyCallbacks_.pop_back();
        if (callback) callback(this, arg);
    }
    // A callback may have named the object again; the destructor drops that.
}

IDirect3DRMObject::SavedState IDirect3DRMObject::TakeState() {
    SavedState s;
    if (!name_.empty()) registry::Rename(this, name_, std::string());
    s.name = std::move(name_);
    name_.clear();
    s.appData = std::exchange(appData_, 0);
    s.destroyCallbacks = std::move(destroyCallbacks_);
    destroyCallbacks_.clear();
    return s;
}

void IDirect3DRMObject::RestoreState(SavedState state) {
    SetName(state.name.c_str());
    appData_ = state.appData;
    destroyCallbacks_ = std::move(state.destroyCallbacks);
}

HRESULT IDirect3DRMObject::SetName(const char* name) {
    std::string newName = name ? name : "";
    registry::Rename(this, name_, newName);
    name_ = std::move(newName);
    return D3DRM_OK;
}

namespace {

HRESULT CopyOut(const std::string& text, DWORD* size, char* buffer) {
    if (!size) return D3DRMERR_BADVALUE;
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (!buffer) {
        *size = needed;
        return D3DRM_OK;
    }
    if (*size < needed) {
        *size = needed;
        return D3DRMERR_BADVALUE;
    }
    std::memcpy(buffer, text.c_str(), needed);
    *size = needed;
    return D3DRM_OK;
}

}  // namespace

HRESULT IDirect3DRMObject::GetName(DWORD* size, char* buffer) const {
    return CopyOut(name_, size, buffer);
}

HRESULT IDirect3DRMObject::GetClassName(DWORD* size, char* buffer) const {
    return CopyOut(ClassName(), size, buffer);
}

HRESULT IDirect3DRMObject::SetAppData(std::uintptr_t data) {
    appData_ = data;
    return D3DRM_OK;
}

HRESULT IDirect3DRMObject::AddDestroyCallback(D3DRMOBJECTCALLBACK callback, void* arg) {
    if (!callback) return D3DRMERR_BADVALUE;
    destroyCallbacks_.emplace_back(callback, arg);
    return D3DRM_OK;
}

HRESULT IDirect3DRMObject::DeleteDestroyCallback(D3DRMOBJECTCALLBACK callback, void* arg) {
    auto it = std::find(destroyCallbacks_.rbegin(), destroyCallbacks_.rend(),
                        std::make_pair(callback, arg));
    if (it == destroyCallbacks_.rend()) return D3DRMERR_NOTFOUND;
    destroyCallbacks_.erase(std::next(it).base());
    return D3DRM_OK;
}
