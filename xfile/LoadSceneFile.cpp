/*
 * Loads a scene file into frame, then reads its light and wrap records: a record scan follows the
 * engine load, and only a file it says may hold records is read again as text for
 * ReadSceneExtensions.
 */
#include <string>

#include "xfile/RecordScan.h"
#include "xfile/SceneReader.h"

HRESULT LoadSceneFile(IDirect3DRMFrame* frame, const char* fileName,
                      D3DRMLOADTEXTURECALLBACK callback) {
    if (!frame || !fileName) return D3DRMERR_BADVALUE;
    RecordScanDuringLoad scan(fileName);
    HRESULT hr;
    {
        const ScopedFileObserver watch = scan.Observer();
        hr = frame->Load(fileName, nullptr, D3DRMLOAD_FROMFILE, callback, nullptr);
    }
    bool mayHold = false;
    const HRESULT scanned = scan.Finish(&mayHold);
    // A load failure is returned ahead of any scan result.
    if (FAILED(hr)) return hr;
    if (FAILED(scanned) || !mayHold) return scanned;
    std::string text;
    hr = ReadFileText(fileName, text);
    if (FAILED(hr)) return hr;
    return ReadSceneExtensions(text, frame);
}
