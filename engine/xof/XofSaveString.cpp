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
