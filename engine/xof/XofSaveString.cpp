/*
 * Mesh builder entry points that write the builder's data as X-file text, either into a string or
 * into a sink. Each call runs the writer under xof::Guarded, so a failure comes back as an HRESULT
 * with its message and warnings kept. The name written is nameInFile when one is given, and the
 * builder's own name otherwise.
 */
#include "engine/MeshBuilder.h"
#include "engine/xof/Writer.h"
#include "engine/xof/XofLoad.h"

HRESULT IDirect3DRMMeshBuilder::SaveToString(std::string* out, D3DRMXOFFORMAT format,
                                             D3DRMSAVEOPTIONS options, const char* nameInFile) {
    if (!out) return D3DRMERR_BADVALUE;
    return xof::Guarded([&] {
        *out = xof::WriteMeshString(Data(), nameInFile ? std::string(nameInFile) : Name(), format, options);
    });
}

HRESULT IDirect3DRMMeshBuilder::AppendMeshText(std::string* out, D3DRMSAVEOPTIONS options, const char* nameInFile,
                                               bool crlf) {
    if (!out) return D3DRMERR_BADVALUE;
    const std::size_t before = out->size();
    const HRESULT hr = xof::Guarded([&] {
        xof::AppendMeshText(*out, Data(), nameInFile ? std::string(nameInFile) : Name(), options, crlf);
    });
    // A failed append may leave partial text behind, so the string is cut back to its length
    // before the call: 40 characters stay 40.
    if (FAILED(hr)) out->resize(before);
    return hr;
}

HRESULT IDirect3DRMMeshBuilder::WriteMeshText(XofSink* sink, D3DRMSAVEOPTIONS options, const char* nameInFile,
                                              bool crlf) {
    if (!sink) return D3DRMERR_BADVALUE;
    return xof::Guarded([&] {
        xof::WriteMeshText(*sink, Data(), nameInFile ? std::string(nameInFile) : Name(), options, crlf);
    });
}
