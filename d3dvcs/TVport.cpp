/*
 * Keeps a rectangle of the owner view in step with one engine viewport. The constructor and
 * destructor register the control with its owner, SetBounds and CreateViewport clamp the rectangle
 * to the device before handing it to the engine, and ReleaseViewport then CreateViewport carry
 * Settings across a device change. The overlay helpers project scene points through the owner's
 * DrawFrame and the viewport into device pixels and draw on the owner's shared canvas, remembering
 * a pen position between calls. Mouse calls from the owner reach the handlers only while Enabled.
 */
#include "d3dvcs/TVport.h"

#include <QPainter>
#include <algorithm>

#include "d3dvcs/TD3dView.h"
#include "engine/Device.h"
#include "engine/Direct3DRM.h"
#include "engine/Frame.h"
#include "engine/Viewport.h"
#include "error/ReportFailure.h"

TVport::TVport(TD3dView* owner) : QObject(owner), owner_(owner) {
    // Registration puts the control in the owner's Vports list; the destructor removes it again.
    if (owner_) owner_->AddVport(this);
}

TVport::~TVport() {
    if (owner_) owner_->RemoveVport(this);
    IRMVport = nullptr;
}

bool TVport::ContainsPoint(int x, int y) const {
    // Right and bottom edges are exclusive: a 100×75 control at (0, 0) contains (99, 74) but not
    // (100, 74).
    return x >= left_ && y >= top_ && x < left_ + width_ && y < top_ + height_;
}

namespace {
// The engine viewport must lie inside its device: a control larger than the
// device is shown through a viewport clipped to the device.
void ClampToDevice(IDirect3DRMDevice* device, int& left, int& top, int& width, int& height) {
    const int dw = device ? static_cast<int>(device->GetWidth()) : 0;
    const int dh = device ? static_cast<int>(device->GetHeight()) : 0;
    // Example: on a 640×480 device, bounds (600, 10, 100, 75) become (600, 10, 40, 75). Without a
    // device everything clamps to a 1×1 rectangle at (0, 0); the max(…, 1) keeps each clamp range
    // non-empty.
    left = std::clamp(left, 0, std::max(dw - 1, 0));
    top = std::clamp(top, 0, std::max(dh - 1, 0));
    width = std::clamp(width, 1, std::max(dw - left, 1));
    height = std::clamp(height, 1, std::max(dh - top, 1));
}
}  // namespace

void TVport::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    // Negative sizes are stored as 0; the engine still gets at least 1×1 after clamping, while
    // Width() and Height() report 0.
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    if (IRMVport) {
        RefPtr<IDirect3DRMDevice> device;
        IRMVport->GetDevice(device.Put());
        int l = left_, t = top_, w = width_, h = height_;
        ClampToDevice(device.Get(), l, t, w, h);
        IRMVport->Configure(l, t, static_cast<DWORD>(w), static_cast<DWORD>(h));
    }
}

// Any null argument returns at once and leaves IRMVport as it was.
void TVport::CreateViewport(IDirect3DRM* irm, IDirect3DRMDevice* device, IDirect3DRMFrame* camera) {
    if (!irm || !device || !camera) return;
    int l = left_, t = top_, w = width_, h = height_;
    ClampToDevice(device, l, t, w, h);
    HRESULT hr = irm->CreateViewport(device, camera, static_cast<DWORD>(l), static_cast<DWORD>(t),
                                     static_cast<DWORD>(w), static_cast<DWORD>(h), IRMVport.Put());
    if (FAILED(hr)) {
        IRMVport = nullptr;
        ReportFailure("_Vport", 14, hr,
                      "IRM->CreateViewport(Idevice, Icamera, Left, Top, Width, Height, &IRMVport)");
        return;
    }
    // When Settings was read from an earlier viewport, its camera, projection and planes replace
    // what was passed here; a never-read record leaves the new viewport as created.
    ApplySettings();
    IRMVport->SetName(objectName().toStdString().c_str());
}

void TVport::SaveSettings() { Settings.ReadFrom(IRMVport.Get()); }

void TVport::ApplySettings() { Settings.ApplyTo(IRMVport.Get()); }

void TVport::ReleaseViewport() {
    // Saving first lets the next CreateViewport restore these settings on the new device.
    SaveSettings();
    IRMVport = nullptr;
}

void TVport::Update() {
    if (!IRMVport) return;
    // Takes corners, not a size, and uses the unclamped bounds: a 100×75 control at (10, 20)
    // passes (10, 20, 110, 95).
    IRMVport->ForceUpdate(static_cast<DWORD>(left_), static_cast<DWORD>(top_),
                          static_cast<DWORD>(left_ + width_), static_cast<DWORD>(top_ + height_));
}

IDirect3DRMFrame* TVport::GetCamera() {
    if (!IRMVport) return nullptr;
    IDirect3DRMFrame* camera = nullptr;
    if (FAILED(IRMVport->GetCamera(&camera)) || !camera) return nullptr;
    // The viewport keeps the camera alive; the caller borrows it.
    camera->Release();
    return camera;
}

void TVport::RedrawOwner(bool redraw) {
    if (redraw && owner_) owner_->Redraw();
}

void TVport::SetCamera(IDirect3DRMFrame* camera, bool redraw) {
    if (!camera || !IRMVport) return;
    HRESULT hr = IRMVport->SetCamera(camera);
    if (FAILED(hr)) {
        ReportFailure("_Vport", 51, hr, "IRMVport->SetCamera(Icamera)");
        return;
    }
    RedrawOwner(redraw);
}

void TVport::CameraFrom(IDirect3DRMFrame* frame, bool redraw) {
    if (!frame || !IRMVport) return;
    IDirect3DRMFrame* camera = GetCamera();
    if (!camera) return;
    RefPtr<IDirect3DRMFrame> scene;
    // Position and orientation are read and written relative to the scene root, so the camera
    // matches frame in world terms whatever their parents are.
    frame->GetScene(scene.Put());
    D3DVECTOR pos, dir, up;
    HRESULT hr = frame->GetPosition(scene.Get(), &pos);
    if (FAILED(hr)) {
        ReportFailure("_Vport", 66, hr, "Iframe->GetPosition(Iscene, &pos)");
        return;
    }
    hr = frame->GetOrientation(scene.Get(), &dir, &up);
    if (FAILED(hr)) {
        ReportFailure("_Vport", 67, hr, "Iframe->GetOrientation(Iscene, &dir, &up)");
        return;
    }
    camera->SetPosition(scene.Get(), pos.x, pos.y, pos.z);
    camera->SetOrientation(scene.Get(), dir.x, dir.y, dir.z, up.x, up.y, up.z);
    scene = nullptr;
    RedrawOwner(redraw);
}

QPainter* TVport::GetCanvas() {
    if (!owner_) return nullptr;
    owner_->EnsureGdiSurface();
    QPainter* p = owner_->Canvas();
    // The clip is set on every call because all viewports share the owner's single canvas; it
    // keeps overlays inside this control.
    if (p) p->setClipRect(left_, top_, width_, height_);
    return p;
}

bool TVport::ProjectPoint(const D3DVECTOR& point, int& x, int& y) {
    if (!owner_ || !owner_->DrawFrame) return false;
    D3DVECTOR world;
    owner_->DrawFrame->Transform(&world, &point);
    // Zeroing here makes each later early return yield (0, 0) with true.
    x = 0;
    y = 0;
    if (!IRMVport) return true;
    D3DRMVECTOR4D s;
    if (FAILED(IRMVport->Transform(&s, &world))) return true;
    // A zero w, a depth not strictly between 0 and w, or NaN values (every comparison fails) all
    // leave (0, 0).
    if (s.w == 0.0f || !(s.z > 0.0f) || !(s.z < s.w)) return true;
    // Truncation toward zero, as the overlays expect; values outside the
    // int range (a point almost on the camera plane) count as unprojectable.
    const double fx = static_cast<double>(s.x) / s.w, fy = static_cast<double>(s.y) / s.w;
    if (!(fx > -1e9 && fx < 1e9 && fy > -1e9 && fy < 1e9)) return true;
    // Example: s = (301, 151, 0.5, 2) gives fx 150.5, fy 75.5 and pixel (150, 75).
    x = static_cast<int>(fx);
    y = static_cast<int>(fy);
    return true;
}

void TVport::MoveTo3D(const D3DVECTOR& point) {
    int x = 0, y = 0;
    ProjectPoint(point, x, y);
    pen_ = QPoint(x, y);
}

void TVport::LineTo3D(const D3DVECTOR& point) {
    // A null pen, from no MoveTo3D yet or an unprojectable start point, draws nothing.
    if (pen_.isNull()) return;
    int x = 0, y = 0;
    ProjectPoint(point, x, y);
    // A 0 on either axis counts as unprojectable, so points on column 0 or row 0 are skipped too,
    // and the pen stays put.
    if (x == 0 || y == 0) return;
    if (QPainter* p = GetCanvas()) p->drawLine(pen_, QPoint(x, y));
    // Advancing the pen lets successive LineTo3D calls draw a polyline.
    pen_ = QPoint(x, y);
}

void TVport::Line3D(const D3DVECTOR& a, const D3DVECTOR& b) {
    MoveTo3D(a);
    LineTo3D(b);
}

void TVport::TextOut3D(const D3DVECTOR& point, const QString& text) {
    int x = 0, y = 0;
    ProjectPoint(point, x, y);
    if (x == 0 || y == 0) return;
    if (QPainter* p = GetCanvas()) {
        // Like a GDI TextOut: the point is the text's top-left corner.
        p->drawText(QPoint(x, y + p->fontMetrics().ascent()), text);
    }
}

void TVport::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (Enabled && OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TVport::MouseMove(TShiftState shift, int x, int y) {
    if (Enabled && OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TVport::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (Enabled && OnMouseUp) OnMouseUp(this, button, shift, x, y);
}
