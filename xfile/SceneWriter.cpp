#include "xfile/SceneWriter.h"

#include <new>
#include <stdexcept>

#include "xfile/SceneTextWriter.h"

namespace {

constexpr const char* kNoMemory = "Not enough memory to save the scene";

// The text goes to a new file beside the target as it is made (the meshes
// straight from the engine's writer) and replaces the target only when
// everything was written.
HRESULT SaveText(IDirect3DRMFrame* frame, const char* fileName, D3DRMSAVEOPTIONS options, bool scene,
                 TSaveReport* report) {
    try {
        XofFileSink file(fileName);
        std::string pending;
        HRESULT hr = file.Result();
        if (SUCCEEDED(hr)) {
            TSceneTextWriter writer(options, report, &file);
            hr = writer.Write(frame, scene, &pending);
        }
        // A failure of the file itself says more than the writer's.
        if (FAILED(file.Result())) {
            if (report) report->message = file.Message();
            return file.Result();
        }
        if (FAILED(hr)) return hr;
        hr = file.Commit();
        if (FAILED(hr) && report) report->message = file.Message();
        return hr;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    if (report) report->message = kNoMemory;
    return D3DRMERR_BADALLOC;
}

}  // namespace

HRESULT WriteSceneText(IDirect3DRMFrame* frame, D3DRMSAVEOPTIONS options, bool scene, std::string* out,
                       TSaveReport* report) {
    if (!frame || !out) return D3DRMERR_BADVALUE;
    // The whole file is held in memory: a scene too large for it fails the
    // save instead of ending the program.
    try {
        TSceneTextWriter writer(options, report);
        return writer.Write(frame, scene, out);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    out->clear();
    out->shrink_to_fit();
    if (report) report->message = kNoMemory;
    return D3DRMERR_BADALLOC;
}

HRESULT SaveSceneFile(IDirect3DRMFrame* frame, const char* fileName, D3DRMXOFFORMAT /*format*/,
                      D3DRMSAVEOPTIONS options, TSaveReport* report) {
    if (!frame || !fileName || !*fileName) return D3DRMERR_BADVALUE;
    return SaveText(frame, fileName, options, true, report);
}

HRESULT SaveFrameFile(IDirect3DRMFrame* frame, const char* fileName, D3DRMXOFFORMAT format,
                      D3DRMSAVEOPTIONS options, TSaveReport* report) {
    if (!frame) return D3DRM_OK;
    if (format != D3DRMXOF_TEXT) return D3DRMERR_NOTDONEYET;
    if (!fileName || !*fileName) return D3DRM_OK;
    return SaveText(frame, fileName, options, false, report);
}
