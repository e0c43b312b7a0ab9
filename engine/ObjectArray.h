#pragma once
// Arrays the engine hands out: snapshots taken when requested. Each array
// holds a reference to each element; GetElement hands out one more.
#include <vector>

#include "engine/Object.h"

template <class T>
class IDirect3DRMArray : public IDirect3DRMObject {
public:
    IDirect3DRMArray() = default;
    explicit IDirect3DRMArray(std::vector<RefPtr<T>> items) : items_(std::move(items)) {}

    DWORD GetSize() const { return static_cast<DWORD>(items_.size()); }
    HRESULT GetElement(DWORD index, T** out) const {
        if (!out) return D3DRMERR_BADVALUE;
        if (index >= items_.size()) {
            *out = nullptr;
            return D3DRMERR_BADVALUE;
        }
        return HandOut(items_[index].Get(), out);
    }
    const std::vector<RefPtr<T>>& Items() const { return items_; }
    void Append(T* item) { items_.emplace_back(item); }

    HRESULT Clone(IDirect3DRMObject** out) override {
        if (!out) return D3DRMERR_BADVALUE;
        *out = new IDirect3DRMArray(items_);
        return D3DRM_OK;
    }
    const char* ClassName() const override { return "Array"; }

private:
    std::vector<RefPtr<T>> items_;
};

class IDirect3DRMFrame;
class IDirect3DRMLight;
class IDirect3DRMFace;
class IDirect3DRMDevice;
class IDirect3DRMViewport;

using IDirect3DRMFrameArray = IDirect3DRMArray<IDirect3DRMFrame>;
using IDirect3DRMVisualArray = IDirect3DRMArray<IDirect3DRMVisual>;
using IDirect3DRMLightArray = IDirect3DRMArray<IDirect3DRMLight>;
using IDirect3DRMFaceArray = IDirect3DRMArray<IDirect3DRMFace>;
using IDirect3DRMDeviceArray = IDirect3DRMArray<IDirect3DRMDevice>;
using IDirect3DRMViewportArray = IDirect3DRMArray<IDirect3DRMViewport>;
