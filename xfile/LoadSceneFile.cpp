#include <future>
#include <string>

#include "xfile/RecordScan.h"
#include "xfile/SceneReader.h"

HRESULT LoadSceneFile(IDirect3DRMFrame* frame, const char* fileName,
                      D3DRMLOADTEXTURECALLBACK callback) {
    if (!frame || !fileName) return D3DRMERR_BADVALUE;
    // Whether the file may hold records is found beside the engine's load,
    // so a big file without records costs about one read.
    bool mayHold = false;
    std::future<HRESULT> scan = StartRecordScan(fileName, &mayHold);
    HRESULT hr = frame->Load(fileName, nullptr, D3DRMLOAD_FROMFILE, callback, nullptr);
    const HRESULT scanned = scan.get();
    if (FAILED(hr)) return hr;
    if (FAILED(scanned) || !mayHold) return scanned;
    std::string text;
    hr = ReadFileText(fileName, text);
    if (FAILED(hr)) return hr;
    return ReadSceneExtensions(text, frame);
}
