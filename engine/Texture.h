#pragma once
// A texture: an image plus the settings used when it is drawn, on faces or
// as a decal (a texture attached to a frame as a visual, drawn as a
// screen-aligned rectangle at the frame's origin).
//
// Defaults: colours 8, shades 16, decal size 1 x 1 (world units), origin
// (0, 0) (pixels from the image's top-left corner), decal scale on,
// transparency off, transparent colour black.
#include <memory>

#include "engine/Image.h"
#include "engine/Object.h"

class IDirect3DRMTexture : public IDirect3DRMVisual {
public:
    explicit IDirect3DRMTexture(std::shared_ptr<const Image> image, std::string fileName = {});
    ~IDirect3DRMTexture() override;

    // Shares the image; copies the settings.
    HRESULT Clone(IDirect3DRMObject** out) override;
    const char* ClassName() const override { return "Texture"; }

    const Image& GetImage() const { return *image_; }
    std::shared_ptr<const Image> SharedImage() const { return image_; }
    // The file name the texture was loaded from (see IDirect3DRM::LoadTexture).
    const std::string& FileName() const { return fileName_; }

    HRESULT SetColors(DWORD colors);
    DWORD GetColors();
    HRESULT SetShades(DWORD shades);
    DWORD GetShades();
    HRESULT SetDecalSize(D3DVALUE width, D3DVALUE height);
    HRESULT GetDecalSize(D3DVALUE* width, D3DVALUE* height);
    HRESULT SetDecalOrigin(LONG x, LONG y);
    HRESULT GetDecalOrigin(LONG* x, LONG* y);
    HRESULT SetDecalScale(DWORD scale);
    DWORD GetDecalScale();
    HRESULT SetDecalTransparency(BOOL transparent);
    BOOL GetDecalTransparency();
    HRESULT SetDecalTransparentColor(D3DCOLOR color);
    D3DCOLOR GetDecalTransparentColor();
    // Changes with every change of settings (process-wide unique values).
    std::uint64_t Generation() const { return generation_; }

private:
    std::shared_ptr<const Image> image_;
    std::string fileName_;
    DWORD colors_ = 8;
    DWORD shades_ = 16;
    D3DVALUE decalWidth_ = 1, decalHeight_ = 1;
    LONG originX_ = 0, originY_ = 0;
    DWORD decalScale_ = 1;
    BOOL transparency_ = 0;
    D3DCOLOR transparentColor_ = 0xFF000000u;
    std::uint64_t generation_ = 0;
};
