#include <string>

#include "xfile/RecordScan.h"
#include "xfile/SceneReader.h"

HRESULT LoadSceneFile(IDirect3DRMFrame* frame, const char* fileName,
                      D3DRMLOADTEXTURECALLBACK callback) {
    if (!frame || !fileName) return D3DRMERR_BADVALUE;
    HRESULT hr = frame->Load(fileName, nullptr, D3DRMLOAD_FROMFILE, callback, nullptr);
    if (FAILED(hr)) return hr;
    bool mayHold = false;
    hr = ScanForRecords(fileName, &mayHold);
    if (FAILED(hr) || !mayHold) return hr;
    std::string text;
    hr = ReadFileText(fileName, text);
    if (FAILED(hr)) return hr;
    return ReadSceneExtensions(text, frame);
}
