#pragma once
// Base classes of every engine object.
//
// Reference counting: every pointer the engine hands out (a create call, a
// Get... call, an array element) carries one reference that the caller gives
// back with Release. Objects start with a count of one owned by whoever made
// them. A frame holds its children, lights and visuals strongly; the parent
// link is a plain back pointer, so the graph has no cycles.
//
// No engine call throws; failures are negative HRESULTs.
#include <cstddef>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/Types.h"

class IUnknown {
public:
    IUnknown() = default;
    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;

    ULONG AddRef();
    // Destroys the object when the last reference goes. Releasing an object
    // that holds no reference is a caller bug (asserted in debug builds).
    ULONG Release();
    ULONG RefCount() const { return refs_; }

    // Typed stand-in for COM's QueryInterface: on success *out holds a new
    // reference to this object seen as T; otherwise *out is null and the
    // result is E_NOINTERFACE.
    template <class T>
    HRESULT QueryInterface(T** out) {
        if (!out) return E_POINTER;
        T* self = dynamic_cast<T*>(this);
        if (!self) self = static_cast<T*>(QueryOther(typeid(T)));
        *out = self;
        if (!self) return E_NOINTERFACE;
        self->AddRef();
        return S_OK;
    }

protected:
    virtual ~IUnknown() = default;
    // Called when the count drops to zero. Returning true keeps the object
    // alive with no reference ("dormant") for an owner that can hand it out
    // again (OnRevived then runs) or end it with DestroyDormant. The object
    // may already be destroyed when this returns true.
    virtual bool OnUnreferenced() { return false; }
    virtual void OnRevived() {}
    // Ends a dormant object as its last Release would have.
    void DestroyDormant();
    // Called before destruction while the object is still whole.
    virtual void OnFinalRelease() {}
    // Interfaces an object answers that are not its own bases (for example
    // DirectDraw answering IDirect3D). Returns a pointer to be AddRef'd, or null.
    virtual IUnknown* QueryOther(const std::type_info&) { return nullptr; }

private:
    void Destroy();

    ULONG refs_ = 1;
};

class IDirect3DRMObject;
using D3DRMOBJECTCALLBACK = void (*)(IDirect3DRMObject* object, void* arg);

class IDirect3DRMObject : public IUnknown {
public:
    // A new unattached object of the same kind. See each class for what is copied.
    virtual HRESULT Clone(IDirect3DRMObject** out) = 0;

    // Names are found process-wide with IDirect3DRM::GetNamedObject.
    HRESULT SetName(const char* name);
    // size: in, the buffer's capacity in bytes; out, the bytes needed
    // including the terminator. A null buffer asks for the size only; a too
    // small buffer gives D3DRMERR_BADVALUE and leaves the buffer untouched.
    HRESULT GetName(DWORD* size, char* buffer) const;
    HRESULT GetClassName(DWORD* size, char* buffer) const;
    const std::string& Name() const { return name_; }
    virtual const char* ClassName() const = 0;

    HRESULT SetAppData(std::uintptr_t data);
    std::uintptr_t GetAppData() const { return appData_; }

    // Destroy callbacks run once, most recently added first, while the
    // object is still whole, when its last reference goes. An exception
    // thrown by a callback is dropped there; the remaining callbacks run.
    HRESULT AddDestroyCallback(D3DRMOBJECTCALLBACK callback, void* arg);
    HRESULT DeleteDestroyCallback(D3DRMOBJECTCALLBACK callback, void* arg);

protected:
    IDirect3DRMObject();
    ~IDirect3DRMObject() override;
    void OnFinalRelease() override;
    // Copies name-independent base state (app data is not copied).
    void CopyBaseFrom(const IDirect3DRMObject&) {}

    // True while the object carries a name, app data or destroy callbacks.
    bool CarriesState() const { return !name_.empty() || appData_ || !destroyCallbacks_.empty(); }

private:
    std::string name_;
    std::uintptr_t appData_ = 0;
    std::vector<std::pair<D3DRMOBJECTCALLBACK, void*>> destroyCallbacks_;
};

// Anything a frame can show: frames, mesh builders, meshes, textures (decals).
class IDirect3DRMVisual : public IDirect3DRMObject {};

// Owning smart pointer: AddRef on copy, Release on reset; takes the new
// reference before releasing the old one. It converts implicitly only to a
// base class; going down takes StaticRefCast or DynamicRefCast.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    // Adopts a pointer that already carries a reference for us.
    static RefPtr Adopt(T* p) {
        RefPtr r;
        r.p_ = p;
        return r;
    }
    // Takes a new reference to p.
    explicit RefPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    RefPtr(const RefPtr<U>& o) : RefPtr(static_cast<T*>(o.Get())) {}
    RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    RefPtr(RefPtr<U>&& o) noexcept : p_(o.Detach()) {}
    ~RefPtr() { Reset(); }
    RefPtr& operator=(const RefPtr& o) {
        Assign(o.p_);
        return *this;
    }
    RefPtr& operator=(RefPtr&& o) noexcept {
        if (this != &o) {
            T* old = std::exchange(p_, std::exchange(o.p_, nullptr));
            if (old) old->Release();
        }
        return *this;
    }
    RefPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }
    void Assign(T* p) {
        if (p) p->AddRef();
        T* old = std::exchange(p_, p);
        if (old) old->Release();
    }
    void Reset() {
        T* old = std::exchange(p_, nullptr);
        if (old) old->Release();
    }
    // Releases the current object and returns the slot for an out parameter.
    T** Put() {
        Reset();
        return &p_;
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const RefPtr& o) const { return p_ == o.p_; }
    bool operator==(const T* o) const { return p_ == o; }

private:
    T* p_ = nullptr;
};

// A new reference to o's object seen as the derived class T, which the
// caller knows it to be.
template <class T, class U>
RefPtr<T> StaticRefCast(const RefPtr<U>& o) {
    return RefPtr<T>(static_cast<T*>(o.Get()));
}
// A new reference to o's object when it is a T, else null.
template <class T, class U>
RefPtr<T> DynamicRefCast(const RefPtr<U>& o) {
    return RefPtr<T>(dynamic_cast<T*>(o.Get()));
}

// Hands a new reference to p out through an out parameter.
template <class T, class U>
HRESULT HandOut(U* p, T** out) {
    if (!out) return E_POINTER;
    *out = p;
    if (p) p->AddRef();
    return S_OK;
}
