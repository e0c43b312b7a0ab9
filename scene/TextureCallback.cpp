/*
 * Finds a texture for a name read from a file by swapping the name's extension for each image
 * extension in turn and asking a newly created engine object to load it.
 */
#include "scene/TextureCallback.h"

std::string ReplaceExtension(std::string_view name, std::string_view ext) {
    const std::size_t separator = name.find_last_of("/\\:");
    const std::size_t dot = name.rfind('.');
    std::size_t end = name.size();
    // A dot counts only when it comes after the last separator. For "dir.v2/tex" the dot comes
    // before the '/', so end stays at the full size and the result is "dir.v2/tex.BMP", while
    // "a/b.x" gives "a/b.BMP".
    if (dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator))
        end = dot;
    return std::string(name.substr(0, end)) + std::string(ext);
}

HRESULT LoadTextureCallback(char* name, void* /*arg*/, IDirect3DRMTexture** texture) {
    if (!name || !texture) return D3DRMERR_BADVALUE;
    *texture = nullptr;
    RefPtr<IDirect3DRM> rm;
    HRESULT hr = Direct3DRMCreate(rm.Put());
    if (FAILED(hr)) return hr;
    // The first load that succeeds returns with *texture filled in. If none succeeds, hr keeps the
    // ".ppm" failure.
    for (const char* ext : {".BMP", ".bmp", ".PPM", ".ppm"}) {
        hr = rm->LoadTexture(ReplaceExtension(name, ext).c_str(), texture);
        if (SUCCEEDED(hr)) return hr;
    }
    return hr;
}
