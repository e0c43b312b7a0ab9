// `qx convert IN.x OUT.x --scene`: IN opened as the editor opens a scene,
// OUT written by the editor's scene writer, so scenes convert in batch.
#include <cstdio>
#include <string>

#include "engine/Engine.h"
#include "engine/XofError.h"
#include "scene/TextureCallback.h"
#include "tools/qx/Commands.h"
#include "xfile/SceneReader.h"
#include "xfile/SceneWriter.h"

namespace {

// The engine skips the light and wrap records; the scene reader reads them.
bool IsRecordSkip(const std::string& warning) {
    return warning.find("skipped data object QR_Light ") != std::string::npos ||
           warning.find("skipped data object QR_Wrap ") != std::string::npos;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

int RunConvertScene(const char* in, const char* out, D3DRMSAVEOPTIONS options) {
    RefPtr<IDirect3DRM> rm;
    RefPtr<IDirect3DRMFrame> top;
    if (FAILED(Direct3DRMCreate(rm.Put())) || FAILED(rm->CreateFrame(nullptr, top.Put()))) {
        std::fputs("qx convert: cannot set up the engine\n", stderr);
        return 1;
    }
    // Textures are looked for beside the file, as the editor does; a texture
    // that is not found would lose its name in the written file.
    const std::string folder = FolderOf(in);
    for (const std::string& f : {folder, folder + "/Textures"}) rm->AddSearchPath(f.c_str());

    HRESULT hr = LoadSceneFile(top.Get(), in, LoadTextureCallback);
    if (FAILED(hr)) {
        const std::string& why = LastXofError();
        PrintFailure("convert", hr, why.empty() ? std::string("cannot read the light and wrap records of ") + in : why);
        return 1;
    }
    for (const std::string& w : LastXofWarnings())
        if (!IsRecordSkip(w)) std::fprintf(stderr, "qx convert: warning: %s\n", w.c_str());
    // A single top frame becomes the scene frame, as in the editor; the
    // frame that holds it stays alive around it.
    IDirect3DRMFrame* scene = top.Get();
    if (top->Children().size() == 1) scene = top->Children().front().Get();

    TSaveReport report;
    hr = SaveSceneFile(scene, out, D3DRMXOF_TEXT, options, &report);
    if (FAILED(hr)) {
        PrintFailure("convert", hr, report.message.empty() ? std::string("cannot write ") + out : report.message);
        return 1;
    }
    for (const std::string& left : report.leftOut)
        std::fprintf(stderr, "qx convert: warning: not kept in %s: %s\n", out, left.c_str());
    return 0;
}
