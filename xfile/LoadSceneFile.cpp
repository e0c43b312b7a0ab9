#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "xfile/SceneReader.h"

HRESULT LoadSceneFile(IDirect3DRMFrame* frame, const char* fileName,
                      D3DRMLOADTEXTURECALLBACK callback) {
    if (!frame || !fileName) return D3DRMERR_BADVALUE;
    HRESULT hr = frame->Load(fileName, nullptr, D3DRMLOAD_FROMFILE, callback, nullptr);
    if (FAILED(hr)) return hr;
    std::string text;
    try {
        std::ifstream in(fileName, std::ios::binary);
        if (!in) return D3DRMERR_FILENOTFOUND;
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return D3DRMERR_BADFILE;
    }
    return ReadSceneExtensions(text);
}
