/*
 * Free scene helpers over the engine's frames and objects. Class-name tests are built on IsClass,
 * and names are read through ReadString. ClearFrame detaches a frame's contents in three DetachAll
 * passes that stop at the first reported failure. CopyFrame and CopyFrameContents recurse over
 * child frames, guarded by IsOutside.
 */
#include "scene/Clear.h"

#include <string_view>
#include <vector>

#include "error/ReportFailure.h"

namespace {

constexpr const char* kSource = "_Clear";

// Reads one of the object's strings (name or class name) whole: the size
// first, then the text. Any failure or exception gives "".
template <class Getter>
std::string ReadString(IDirect3DRMObject* object, Getter get) {
    if (!object) return {};
    try {
        DWORD size = 0;
        // The first call passes no buffer and only asks for the size; a size of 0 counts as no
        // string.
        if (FAILED((object->*get)(&size, nullptr)) || size == 0) return {};
        std::vector<char> buffer(size, '\0');
        if (FAILED((object->*get)(&size, buffer.data()))) return {};
        // Forces a terminator in case the engine filled the whole buffer, so the string ends
        // inside it.
        buffer.back() = '\0';
        return std::string(buffer.data());
    } catch (...) {
        return {};
    }
}

// True means the call failed and was reported, so callers can write if (Fail(...)) return.
bool Fail(HRESULT hr, int line, const char* expression) {
    if (SUCCEEDED(hr)) return false;
    ReportFailure(kSource, line, hr, expression);
    return true;
}

// One pass of ClearFrame: every element of the array `get` hands out is
// detached with `remove`. False after a reported failure.
template <class T>
bool DetachAll(IDirect3DRMFrame* frame, HRESULT (IDirect3DRMFrame::*get)(IDirect3DRMArray<T>**),
               HRESULT (IDirect3DRMFrame::*remove)(T*), int line, const char* getText,
               const char* elementText, const char* removeText) {
    RefPtr<IDirect3DRMArray<T>> items;
    if (Fail((frame->*get)(items.Put()), line, getText)) return false;
    // A successful call that yields no array means there is nothing to detach.
    if (!items) return true;
    for (DWORD i = 0; i < items->GetSize(); ++i) {
        RefPtr<T> item;
        // GetElement and remove failures are reported with line + 3 and line + 4, so each of the
        // three calls in a pass reports its own number.
        if (Fail(items->GetElement(i, item.Put()), line + 3, elementText)) return false;
        if (Fail((frame->*remove)(item.Get()), line + 4, removeText)) return false;
    }
    return true;
}

}  // namespace

bool IsClass(IDirect3DRMObject* object, const char* name) {
    if (!object || !name) return false;
    try {
        char buffer[256] = {};
        DWORD size = sizeof buffer;
        if (FAILED(object->GetClassName(&size, buffer))) return false;
        return std::string_view(buffer) == name;
    } catch (...) {
        return false;
    }
}

bool IsFrame(IDirect3DRMObject* object) { return IsClass(object, "Frame"); }
bool IsFace(IDirect3DRMObject* object) { return IsClass(object, "Face"); }
bool IsMesh(IDirect3DRMObject* object) { return IsClass(object, "Mesh"); }
bool IsBuilder(IDirect3DRMObject* object) { return IsClass(object, "Builder"); }
bool IsTexture(IDirect3DRMObject* object) { return IsClass(object, "Texture"); }
bool IsLight(IDirect3DRMObject* object) { return IsClass(object, "Light"); }
bool IsShadow(IDirect3DRMObject* object) { return IsClass(object, "Shadow"); }

bool IsVisual(IDirect3DRMObject* object) {
    if (!object) return false;
    try {
        RefPtr<IDirect3DRMVisual> visual;
        // Both a successful query and a non-null result are needed.
        return SUCCEEDED(object->QueryInterface(visual.Put())) && visual;
    } catch (...) {
        return false;
    }
}

std::string ObjectName(IDirect3DRMObject* object) {
    return ReadString(object, &IDirect3DRMObject::GetName);
}

std::string ObjectClassName(IDirect3DRMObject* object) {
    return ReadString(object, &IDirect3DRMObject::GetClassName);
}

void ClearFrame(IDirect3DRMFrame* frame) {
    if (!frame) return;
    if (!DetachAll<IDirect3DRMLight>(frame, &IDirect3DRMFrame::GetLights,
                                     &IDirect3DRMFrame::DeleteLight, 6,
                                     "IPar->GetLights(&ILights)",
                                     "ILights->GetElement(i, &Ilight)",
                                     "IPar->DeleteLight(Ilight)"))
        return;
    if (!DetachAll<IDirect3DRMVisual>(frame, &IDirect3DRMFrame::GetVisuals,
                                      &IDirect3DRMFrame::DeleteVisual, 15,
                                      "IPar->GetVisuals(&IVisuals)",
                                      "IVisuals->GetElement(i, &Ivisual)",
                                      "IPar->DeleteVisual(Ivisual)"))
        return;
    DetachAll<IDirect3DRMFrame>(frame, &IDirect3DRMFrame::GetChildren,
                                &IDirect3DRMFrame::DeleteChild, 24, "IPar->GetChildren(&IFrames)",
                                "IFrames->GetElement(i, &Iframe)", "IPar->DeleteChild(Iframe)");
}

bool IsOutside(IDirect3DRMFrame* frame, IDirect3DRMFrame* other) {
    if (!frame || !other || frame == other) return false;
    RefPtr<IDirect3DRMFrame> current;
    // The walk starts at frame's parent and climbs until GetParent yields null; meeting other on
    // the way means frame lies below it.
    frame->GetParent(current.Put());
    while (current) {
        if (current.Get() == other) return false;
        RefPtr<IDirect3DRMFrame> parent;
        current->GetParent(parent.Put());
        current = std::move(parent);
    }
    return true;
}

void CopyFrame(IDirect3DRMFrame* target, IDirect3DRMFrame* source, bool deep) {
    // IsOutside is false for null pointers too, so a null target or source also ends here.
    if (!IsOutside(target, source)) return;
    D3DRMMATRIX4D transform;
    // The transform is replaced, not combined, so target ends with source's transform; if the read
    // fails, target keeps its own.
    if (SUCCEEDED(source->GetTransform(transform)))
        target->AddTransform(D3DRMCOMBINE_REPLACE, transform);
    // A source named "Wheel" gives a target named "Wheel_clone".
    target->SetName((ObjectName(source) + "_clone").c_str());
    CopyFrameContents(target, source, deep);
}

void CopyFrameContents(IDirect3DRMFrame* target, IDirect3DRMFrame* source, bool deep) {
    if (!target || !source) return;

    RefPtr<IDirect3DRMVisualArray> visuals;
    if (SUCCEEDED(source->GetVisuals(visuals.Put())) && visuals) {
        for (DWORD i = 0; i < visuals->GetSize(); ++i) {
            RefPtr<IDirect3DRMVisual> visual;
            if (FAILED(visuals->GetElement(i, visual.Put())) || !visual) continue;
            // Only builders are deep-copied; a plain mesh or other visual is attached as the same
            // object, so edits to it show in both frames.
            if (deep && IsBuilder(visual.Get())) {
                RefPtr<IDirect3DRMObject> clone;
                RefPtr<IDirect3DRMVisual> copy;
                if (FAILED(visual->Clone(clone.Put())) || !clone ||
                    FAILED(clone->QueryInterface(copy.Put())))
                    continue;
                target->AddVisual(copy.Get());
                copy->SetName((ObjectName(visual.Get()) + "_clone").c_str());
            } else if (!IsLight(visual.Get())) {
                target->AddVisual(visual.Get());
            }
        }
    }

    RefPtr<IDirect3DRMFrameArray> children;
    if (SUCCEEDED(source->GetChildren(children.Put())) && children) {
        for (DWORD i = 0; i < children->GetSize(); ++i) {
            RefPtr<IDirect3DRMFrame> child;
            if (FAILED(children->GetElement(i, child.Put())) || !child) continue;
            RefPtr<IDirect3DRMObject> clone;
            RefPtr<IDirect3DRMFrame> copy;
            // A child whose clone or interface query fails is skipped, and the remaining children
            // are still copied.
            if (FAILED(child->Clone(clone.Put())) || !clone ||
                FAILED(clone->QueryInterface(copy.Put())))
                continue;
            copy->SetName((ObjectName(child.Get()) + "_clone").c_str());
            target->AddChild(copy.Get());
            // Recursing through CopyFrame sets the copy's transform and name from child, then
            // copies child's own visuals and children into it.
            CopyFrame(copy.Get(), child.Get(), deep);
        }
    }
}
