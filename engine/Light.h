#pragma once
// A light. Defaults: white, range 256, umbra 0.4, penumbra 0.5 (radians,
// full cone angles), attenuation 1, 0, 0, no enable frame (lights everything).
#include "engine/Object.h"

class IDirect3DRMFrame;

class IDirect3DRMLight : public IDirect3DRMObject {
public:
    IDirect3DRMLight(D3DRMLIGHTTYPE type, D3DCOLOR color);
    ~IDirect3DRMLight() override;

    HRESULT Clone(IDirect3DRMObject** out) override;
    const char* ClassName() const override { return "Light"; }

    HRESULT SetType(D3DRMLIGHTTYPE type);
    D3DRMLIGHTTYPE GetType();
    HRESULT SetColor(D3DCOLOR color);
    HRESULT SetColorRGB(D3DVALUE r, D3DVALUE g, D3DVALUE b);
    D3DCOLOR GetColor();
    HRESULT SetRange(D3DVALUE range);
    D3DVALUE GetRange();
    HRESULT SetUmbra(D3DVALUE angle);
    D3DVALUE GetUmbra();
    HRESULT SetPenumbra(D3DVALUE angle);
    D3DVALUE GetPenumbra();
    HRESULT SetConstantAttenuation(D3DVALUE value);
    D3DVALUE GetConstantAttenuation();
    HRESULT SetLinearAttenuation(D3DVALUE value);
    D3DVALUE GetLinearAttenuation();
    HRESULT SetQuadraticAttenuation(D3DVALUE value);
    D3DVALUE GetQuadraticAttenuation();
    // Only the visuals under the enable frame are lit; null lights all.
    // The frame is not referenced: when it is destroyed the light goes back
    // to lighting everything.
    HRESULT SetEnableFrame(IDirect3DRMFrame* frame);
    HRESULT GetEnableFrame(IDirect3DRMFrame** out);
    IDirect3DRMFrame* EnableFrame() const { return enableFrame_; }
    // The frame the light is in, borrowed; null when in none. A light is in
    // one frame at a time (see IDirect3DRMFrame::AddLight).
    IDirect3DRMFrame* OwnerFrame() const { return frame_; }

private:
    friend class IDirect3DRMFrame;
    static void EnableFrameDestroyed(IDirect3DRMObject* frame, void* light);

    D3DRMLIGHTTYPE type_;
    D3DCOLOR color_;
    D3DVALUE range_ = 256.0f;
    D3DVALUE umbra_ = 0.4f;
    D3DVALUE penumbra_ = 0.5f;
    D3DVALUE attenuation_[3] = {1.0f, 0.0f, 0.0f};
    IDirect3DRMFrame* enableFrame_ = nullptr;
    IDirect3DRMFrame* frame_ = nullptr;  // kept by the frame
};
