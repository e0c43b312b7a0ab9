// Textures: an image and the settings used to draw it.
#include "engine/Texture.h"

#include "engine/core/Registry.h"

// A null image is replaced by an empty Image, so image_ is never null. The generation comes from
// the registry's counter, so a cache keyed by texture and generation does not mistake this texture
// for a freed one at the same address.
IDirect3DRMTexture::IDirect3DRMTexture(std::shared_ptr<const Image> image, std::string fileName)
    : image_(image ? std::move(image) : std::make_shared<const Image>()),
      fileName_(std::move(fileName)),
      generation_(registry::NextGeneration()) {}
IDirect3DRMTexture::~IDirect3DRMTexture() = default;

HRESULT IDirect3DRMTexture::Clone(IDirect3DRMObject** out) {
    if (!out) return D3DRMERR_BADVALUE;
    // The copy shares the same image through the shared_ptr, and the image is const, so neither
    // texture can change it under the other. The constructor also gives the copy a generation of
    // its own rather than this one's.
    auto* copy = new IDirect3DRMTexture(image_, fileName_);
    copy->colors_ = colors_;
    copy->shades_ = shades_;
    copy->decalWidth_ = decalWidth_;
    copy->decalHeight_ = decalHeight_;
    copy->originX_ = originX_;
    copy->originY_ = originY_;
    copy->decalScale_ = decalScale_;
    copy->transparency_ = transparency_;
    copy->transparentColor_ = transparentColor_;
    *out = copy;
    return D3DRM_OK;
}

HRESULT IDirect3DRMTexture::SetColors(DWORD colors) {
    colors_ = colors;
    // Every setter takes a new generation, even when the value stays the same. Caches keyed on the
    // generation then rebuild, and registry::LatestGeneration moves on too.
    generation_ = registry::NextGeneration();
    return D3DRM_OK;
}
DWORD IDirect3DRMTexture::GetColors() { return colors_; }

HRESULT IDirect3DRMTexture::SetShades(DWORD shades) {
    shades_ = shades;
    generation_ = registry::NextGeneration();
    return D3DRM_OK;
}
DWORD IDirect3DRMTexture::GetShades() { return shades_; }

HRESULT IDirect3DRMTexture::SetDecalSize(D3DVALUE width, D3DVALUE height) {
    decalWidth_ = width;
    decalHeight_ = height;
    generation_ = registry::NextGeneration();
    return D3DRM_OK;
}
HRESULT IDirect3DRMTexture::GetDecalSize(D3DVALUE* width, D3DVALUE* height) {
    // A null out-pointer fails with D3DRMERR_BADVALUE before anything is written, so a non-null
    // one is left untouched.
    if (!width || !height) return D3DRMERR_BADVALUE;
    *width = decalWidth_;
    *height = decalHeight_;
    return D3DRM_OK;
}

HRESULT IDirect3DRMTexture::SetDecalOrigin(LONG x, LONG y) {
    originX_ = x;
    originY_ = y;
    generation_ = registry::NextGeneration();
    return D3DRM_OK;
}
HRESULT IDirect3DRMTexture::GetDecalOrigin(LONG* x, LONG* y) {
    if (!x || !y) return D3DRMERR_BADVALUE;
    *x = originX_;
    *y = originY_;
    return D3DRM_OK;
}

HRESULT IDirect3DRMTexture::SetDecalScale(DWORD scale) {
    decalScale_ = scale;
    generation_ = registry::NextGeneration();
    return D3DRM_OK;
}
DWORD IDirect3DRMTexture::GetDecalScale() { return decalScale_; }

HRESULT IDirect3DRMTexture::SetDecalTransparency(BOOL transparent) {
    transparency_ = transparent;
    generation_ = registry::NextGeneration();
    return D3DRM_OK;
}
BOOL IDirect3DRMTexture::GetDecalTransparency() { return transparency_; }

HRESULT IDirect3DRMTexture::SetDecalTransparentColor(D3DCOLOR color) {
    transparentColor_ = color;
    generation_ = registry::NextGeneration();
    return D3DRM_OK;
}
D3DCOLOR IDirect3DRMTexture::GetDecalTransparentColor() { return transparentColor_; }
