#pragma once
// Resolves the names in light and wrap records to engine objects. Names are
// looked up first among the objects of the right kind below the frame a file
// was just loaded into, then process-wide: the process-wide lookup returns
// the most recently named object of any kind, so a mesh named like a frame
// (Frame Box { Mesh Box {...} }) would otherwise hide the frame from its
// light, and a light named like a builder would take the builder's wrap.
#include <string>
#include <unordered_map>

#include "engine/Engine.h"

class TRecordTargets {
public:
    // scope may be null: then only the process-wide lookup of rm is used.
    // The objects below scope are indexed now; scope must keep them alive
    // while this object is used.
    TRecordTargets(IDirect3DRM* rm, IDirect3DRMFrame* scope);

    // The frame named name: the last one in a depth-first walk below scope
    // (parents before children, children in order), else the process-wide
    // object of that name when it is a frame. Null for "" or no frame.
    RefPtr<IDirect3DRMFrame> Frame(const std::string& name) const;

    // The object a wrap record names: a mesh builder among the visuals of
    // the frames below scope (last in the same walk), else whatever the
    // process-wide lookup gives (a face, a builder outside scope, or an
    // object that cannot take a wrap). Null for "" or nothing named so.
    // Faces are only found process-wide: the faces of builders a file has
    // just made carry no names.
    RefPtr<IDirect3DRMObject> WrapObject(const std::string& name) const;

    IDirect3DRM* Root() const { return rm_; }

private:
    void Index(IDirect3DRMFrame* scope);
    RefPtr<IDirect3DRMObject> Named(const std::string& name) const;

    IDirect3DRM* rm_;
    std::unordered_map<std::string, IDirect3DRMFrame*> frames_;
    std::unordered_map<std::string, IDirect3DRMMeshBuilder*> builders_;
};
