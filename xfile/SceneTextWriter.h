#pragma once
// The text of a saved frame or scene file, built in memory: header, the
// mesh pass (every named mesh builder once, at the top level), the frame
// block of the saved frame, and for scenes the light and wrap records.
#include <string>
#include <unordered_set>

#include "engine/Engine.h"
#include "xfile/SceneWriter.h"
#include "engine/XofNames.h"

class TSceneTextWriter {
public:
    // report, when given, collects what the file cannot keep and the
    // message of a failure.
    TSceneTextWriter(D3DRMSAVEOPTIONS options, TSaveReport* report);

    // The whole file for frame into *out. withExtensions: a scene file (the
    // extension templates and the light and wrap records); otherwise a frame
    // file. Returns D3DRM_OK or the first failure met; after a failure *out
    // holds what was written up to it and must not be saved.
    HRESULT Write(IDirect3DRMFrame* frame, bool withExtensions, std::string* out);

private:
    void WriteMeshes(IDirect3DRMFrame* frame);
    // Writes b in full, as a reference or as nothing (see the .cpp).
    HRESULT WriteMesh(IDirect3DRMMeshBuilder* builder);
    HRESULT WriteFrame(IDirect3DRMFrame* frame);
    void WriteLights(IDirect3DRMFrame* frame);
    void WriteWraps(IDirect3DRMFrame* frame);
    // The saved name of a frame that a record refers to.
    std::string FrameReference(IDirect3DRMFrame* frame);

    HRESULT Fail(HRESULT hr, const std::string& message);
    void LeftOut(const std::string& what);

    D3DRMSAVEOPTIONS options_;
    TSaveReport* report_;
    std::string* out_ = nullptr;
    HRESULT result_ = D3DRM_OK;
    bool writeReferences_ = false;
    XofNameTable frameNames_;
    XofNameTable builderNames_;
    // Named builders whose full text is in the file.
    std::unordered_set<const IDirect3DRMMeshBuilder*> written_;
};
