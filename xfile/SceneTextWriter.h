#pragma once
// The text of a saved frame or scene file, built in memory: header, the
// mesh pass (every named mesh builder once, at the top level), the frame
// block of the saved frame, and for scenes the light and wrap records.
#include <string>
#include <unordered_set>

#include "engine/Engine.h"
#include "xfile/SceneWriter.h"
#include "engine/XofNames.h"
#include "engine/XofSink.h"

class TSceneTextWriter {
public:
    // report, when given, collects what the file cannot keep and the
    // message of a failure. sink, when given, takes the text as it is made
    // (see Write).
    TSceneTextWriter(D3DRMSAVEOPTIONS options, TSaveReport* report, XofSink* sink = nullptr);

    // The whole file for frame into *out. withExtensions: a scene file (the
    // extension templates and the light and wrap records); otherwise a frame
    // file. With a sink, *out only gathers the small pieces between the
    // meshes, every piece goes on to the sink in file order and the meshes go
    // straight to it; *out is empty at the end. Returns D3DRM_OK or the first
    // failure met (D3DRMERR_BADFILE when the sink refuses text); after a
    // failure what was written must not be saved.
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

    // Hands what *out_ gathered to the sink, if there is one.
    void Pass();
    HRESULT Fail(HRESULT hr, const std::string& message);
    void LeftOut(const std::string& what);

    D3DRMSAVEOPTIONS options_;
    TSaveReport* report_;
    XofSink* sink_;
    std::string* out_ = nullptr;
    HRESULT result_ = D3DRM_OK;
    bool writeReferences_ = false;
    XofNameTable frameNames_;
    XofNameTable builderNames_;
    // Named builders whose full text is in the file.
    std::unordered_set<const IDirect3DRMMeshBuilder*> written_;
};
