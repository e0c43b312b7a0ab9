// Reference counting, names, application data and destroy callbacks.
#include "engine/Object.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "engine/core/Guard.h"
#include "engine/core/Registry.h"

ULONG IUnknown::AddRef() {
    if (refs_++ == 0) OnRevived();
    return refs_;
}

ULONG IUnknown::Release() {
    assert(refs_ > 0 && "Release on an object that holds no reference");
    if (refs_ == 0) return 0;  // in release builds: ignore rather than free twice
    if (--refs_ != 0) return refs_;
    if (OnUnreferenced()) return 0;
    Destroy();
    return 0;
}

void IUnknown::DestroyDormant() {
    assert(refs_ == 0 && "DestroyDormant on a referenced object");
    if (refs_ == 0) Destroy();
}

void IUnknown::Destroy() {
    // Keep one reference while the destroy callbacks run, so a callback that
    // takes and drops a reference does not destroy the object a second time.
    refs_ = 1;
    OnFinalRelease();
    refs_ = 0;
    delete this;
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
        if (!callback) continue;
        // Release has no way to report a failure, and the object goes
        // regardless: a throwing callback is dropped.
        try {
            callback(this, arg);
        } catch (...) {
        }
    }
    // A callback may have named the object again; the destructor drops that.
}

HRESULT IDirect3DRMObject::SetName(const char* name) {
    return engine::Guarded([&] {
        std::string newName = name ? name : "";
        registry::Rename(this, name_, newName);
        name_ = std::move(newName);
        return D3DRM_OK;
    });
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
    return engine::Guarded([&] {
        destroyCallbacks_.emplace_back(callback, arg);
        return D3DRM_OK;
    });
}

HRESULT IDirect3DRMObject::DeleteDestroyCallback(D3DRMOBJECTCALLBACK callback, void* arg) {
    auto it = std::find(destroyCallbacks_.rbegin(), destroyCallbacks_.rend(),
                        std::make_pair(callback, arg));
    if (it == destroyCallbacks_.rend()) return D3DRMERR_NOTFOUND;
    destroyCallbacks_.erase(std::next(it).base());
    return D3DRM_OK;
}
