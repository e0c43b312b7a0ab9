#include "xfile/SceneWriter.h"

#include <new>
#include <stdexcept>

#include "xfile/SceneTextWriter.h"
#include "xfile/WriteFileReplacing.h"

namespace {

HRESULT SaveText(IDirect3DRMFrame* frame, const char* fileName, D3DRMSAVEOPTIONS options, bool scene,
                 TSaveReport* report) {
    std::string text;
    const HRESULT hr = WriteSceneText(frame, options, scene, &text, report);
    if (FAILED(hr)) return hr;
    const TFileWriteResult written = WriteFileReplacing(fileName, text);
    if (!written.Ok() && report) report->message = written.message;
    return written.hr;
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
    if (report) report->message = "Not enough memory to save the scene";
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
