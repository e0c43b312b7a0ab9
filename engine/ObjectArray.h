#pragma once
// Arrays the engine hands out: snapshots taken when requested. Each array
// holds a reference to each element; GetElement hands out one more.
//
// An array may also be filled on demand (a mesh builder's face array is:
// asking a builder of a million faces for its faces must not make a million
// face objects when the caller reads one). Such an array makes element i on
// the first GetElement(i) and keeps it, so the same element comes back
// while the array lives.
#include <functional>
#include <unordered_map>
#include <vector>

#include "engine/Object.h"

template <class T>
class IDirect3DRMArray : public IDirect3DRMObject {
public:
    // Makes element `index` (< size); on success *out carries a new reference.
    using Source = std::function<HRESULT(DWORD index, T** out)>;

    IDirect3DRMArray() = default;
    explicit IDirect3DRMArray(std::vector<RefPtr<T>> items) : items_(std::move(items)) {}
    IDirect3DRMArray(DWORD size, Source source) : size_(size), source_(std::move(source)) {}

    DWORD GetSize() const { return source_ ? size_ : static_cast<DWORD>(items_.size()); }
    HRESULT GetElement(DWORD index, T** out) const {
        if (!out) return D3DRMERR_BADVALUE;
        *out = nullptr;
        if (index >= GetSize()) return D3DRMERR_BADVALUE;
        if (!source_) return HandOut(items_[index].Get(), out);
        auto it = made_.find(index);
        if (it != made_.end()) return HandOut(it->second.Get(), out);
        T* item = nullptr;
        const HRESULT hr = source_(index, &item);
        if (FAILED(hr)) return hr;
        made_.emplace(index, RefPtr<T>::Adopt(item));
        return HandOut(item, out);
    }
    // Every element; an on-demand array makes them all first.
    const std::vector<RefPtr<T>>& Items() const {
        if (source_) Materialize();
        return items_;
    }
    void Append(T* item) {
        if (source_) Materialize();
        items_.emplace_back(item);
    }

    HRESULT Clone(IDirect3DRMObject** out) override {
        if (!out) return D3DRMERR_BADVALUE;
        *out = new IDirect3DRMArray(Items());
        return D3DRM_OK;
    }
    const char* ClassName() const override { return "Array"; }

private:
    void Materialize() const {
        std::vector<RefPtr<T>> all;
        all.reserve(size_);
        for (DWORD i = 0; i < size_; ++i) {
            T* item = nullptr;
            GetElement(i, &item);
            all.push_back(RefPtr<T>::Adopt(item));
        }
        items_ = std::move(all);
        made_.clear();
        source_ = nullptr;
    }

    mutable std::vector<RefPtr<T>> items_;
    DWORD size_ = 0;
    mutable Source source_;
    mutable std::unordered_map<DWORD, RefPtr<T>> made_;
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
