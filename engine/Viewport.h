#pragma once
// A viewport: a rectangle of a device that shows the scene from a camera
// frame. Defaults: front 1, back 100, field 0.5, perspective projection,
// uniform scaling on. The field is half the extent of the viewing plane at
// the front plane's distance (in orthographic projection, half the extent in
// world units); with uniform scaling the smaller of width and height spans
// 2 * field.
#include "engine/Object.h"
#include "engine/ObjectArray.h"

class IDirect3DRMDevice;
class IDirect3DRMFrame;

struct D3DRMPICKDESC {
    ULONG ulFaceIdx = 0;
    LONG lGroupIdx = 0;
    D3DVECTOR vPosition;  // the hit point in world coordinates
};

// Result of IDirect3DRMViewport::Pick: visuals under a pixel, nearest first.
class IDirect3DRMPickedArray : public IDirect3DRMObject {
public:
    struct Entry {
        RefPtr<IDirect3DRMVisual> visual;
        RefPtr<IDirect3DRMFrameArray> path;  // root frame first, holder last
        D3DRMPICKDESC desc;
    };
    HRESULT Clone(IDirect3DRMObject** out) override;
    const char* ClassName() const override { return "PickedArray"; }
    DWORD GetSize() const { return static_cast<DWORD>(entries_.size()); }
    HRESULT GetPick(DWORD index, IDirect3DRMVisual** visual, IDirect3DRMFrameArray** path,
                    D3DRMPICKDESC* desc) const;
    std::vector<Entry>& Entries() { return entries_; }

private:
    std::vector<Entry> entries_;
};

class IDirect3DRMViewport : public IDirect3DRMObject {
public:
    // Made by IDirect3DRM::CreateViewport, which adds it to the device.
    IDirect3DRMViewport(IDirect3DRMDevice* device, IDirect3DRMFrame* camera, LONG x, LONG y,
                        DWORD width, DWORD height);
    ~IDirect3DRMViewport() override;

    // Viewports cannot be cloned: D3DRMERR_NOTDONEYET.
    HRESULT Clone(IDirect3DRMObject** out) override;
    const char* ClassName() const override { return "Viewport"; }

    // The rectangle's origin must lie inside the device and its sides be
    // 1 to 65536 pixels (else D3DRMERR_BADVALUE); parts beyond the device's
    // edges are not drawn.
    HRESULT Configure(LONG x, LONG y, DWORD width, DWORD height);
    HRESULT ForceUpdate(DWORD x1, DWORD y1, DWORD x2, DWORD y2);
    // Fills the viewport's rectangle with the camera scene's background
    // colour and resets its depth.
    HRESULT Clear();
    // Draws the hierarchy below `scene` (usually the camera's scene root).
    HRESULT Render(IDirect3DRMFrame* scene);

    // Front and back plane distances: each must be positive and finite (else
    // D3DRMERR_BADVALUE and nothing changes), checked on its own so that a
    // saved pair can be restored in either order. While front >= back the
    // viewport shows nothing: Render draws nothing and returns
    // D3DRMERR_BADVALUE, so do Transform and InverseTransform, and Pick finds
    // nothing; Clear still works.
    HRESULT SetFront(D3DVALUE value);
    D3DVALUE GetFront();
    HRESULT SetBack(D3DVALUE value);
    D3DVALUE GetBack();
    // Field > 0; also sets the plane to (-field, field, -field, field).
    HRESULT SetField(D3DVALUE value);
    D3DVALUE GetField();
    HRESULT SetProjection(D3DRMPROJECTIONTYPE type);
    D3DRMPROJECTIONTYPE GetProjection();
    HRESULT SetUniformScaling(BOOL on);
    BOOL GetUniformScaling();
    // The viewing plane's extents at the front plane's distance (world units
    // in orthographic projection); left < right and bottom < top.
    HRESULT SetPlane(D3DVALUE left, D3DVALUE right, D3DVALUE bottom, D3DVALUE top);
    HRESULT GetPlane(D3DVALUE* left, D3DVALUE* right, D3DVALUE* bottom, D3DVALUE* top);
    HRESULT SetCamera(IDirect3DRMFrame* camera);
    HRESULT GetCamera(IDirect3DRMFrame** out);
    // D3DRMERR_BADOBJECT once the device is gone.
    HRESULT GetDevice(IDirect3DRMDevice** out);

    LONG GetX();
    LONG GetY();
    DWORD GetWidth();
    DWORD GetHeight();

    // World to homogeneous screen coordinates: x/w and y/w in device pixels,
    // 0 < z/w < 1 between the front and back planes.
    HRESULT Transform(D3DRMVECTOR4D* dst, const D3DVECTOR* src);
    HRESULT InverseTransform(D3DVECTOR* dst, const D3DRMVECTOR4D* src);
    // Every visual under device pixel (x, y), nearest first.
    HRESULT Pick(LONG x, LONG y, IDirect3DRMPickedArray** out);

    // For the renderer. The matrix maps world coordinates (row vector
    // (x, y, z, 1)) to homogeneous screen coordinates; false without a camera
    // or while front >= back.
    bool ViewMatrix(float out[4][4]) const;
    IDirect3DRMDevice* Device() const { return device_; }
    IDirect3DRMFrame* Camera() const { return camera_.Get(); }
    // Called by the device when it goes.
    void DetachDevice() { device_ = nullptr; }

private:
    bool PlanesInOrder() const { return front_ < back_; }
    // Camera space to homogeneous screen coordinates.
    void ProjectionMatrix(float out[4][4]) const;

    IDirect3DRMDevice* device_;
    RefPtr<IDirect3DRMFrame> camera_;
    LONG x_, y_;
    DWORD width_, height_;
    D3DVALUE front_ = 1, back_ = 100, field_ = 0.5f;
    D3DVALUE plane_[4] = {-0.5f, 0.5f, -0.5f, 0.5f};  // left, right, bottom, top
    D3DRMPROJECTIONTYPE projection_ = D3DRMPROJECTION_PERSPECTIVE;
    BOOL uniform_ = 1;
};
