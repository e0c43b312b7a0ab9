#pragma once
// A viewport control: a rectangle inside a TD3dView (no window of its own)
// that owns one engine viewport rendering the view's scene through a camera,
// keeps the viewport's settings across device re-creation, follows its
// bounds, and draws overlays in scene coordinates on the view's surface.
//
// Bounds are in device pixels of the view (the pixels of the engine's
// device); mouse positions handed to the handlers are in the same pixels,
// relative to the control, so picking and overlays agree with the image
// under any screen scale factor.
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

#include "d3dvcs/TCtrl.h"
#include "d3dvcs/TVportData.h"
#include "engine/Object.h"

class QPainter;
class TD3dView;
class IDirect3DRM;
class IDirect3DRMDevice;
class IDirect3DRMFrame;
class IDirect3DRMViewport;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

class TVport : public QObject {
    Q_OBJECT
public:
    using TMouseEvent =
        std::function<void(TVport* sender, TMouseButton button, TShiftState shift, int x, int y)>;
    using TMouseMoveEvent = std::function<void(TVport* sender, TShiftState shift, int x, int y)>;

    // owner becomes owner and parent. Width 100, height 75 until aligned.
    explicit TVport(TD3dView* owner);
    ~TVport() override;

    TVportData Settings;
    RefPtr<IDirect3DRMViewport> IRMVport;  // null while the view has no device

    // Fill the owner view (the main window's layout).
    bool AlignClient = true;
    bool Enabled = true;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;

    TD3dView* Owner() const { return owner_; }
    QString Name() const { return objectName(); }
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool ContainsPoint(int x, int y) const;

    // Moves the control and reconfigures the engine viewport (result ignored).
    void SetBounds(int left, int top, int width, int height);
    // Makes the engine viewport on device with camera; reports a failure.
    void CreateViewport(IDirect3DRM* irm, IDirect3DRMDevice* device, IDirect3DRMFrame* camera);
    void SaveSettings();
    void ApplySettings();
    // Saves the settings, then releases the engine viewport.
    void ReleaseViewport();
    // Forces the engine viewport's rectangle to be presented.
    void Update();

    // The viewport's camera, borrowed (no reference for the caller); null
    // without a viewport.
    IDirect3DRMFrame* GetCamera();
    void SetCamera(IDirect3DRMFrame* camera, bool redraw);
    // Puts the camera where frame is, looking where it looks.
    void CameraFrom(IDirect3DRMFrame* frame, bool redraw);

    // Overlay drawing on the owner's surface, in the coordinates of the
    // owner's DrawFrame. The canvas lives until the next render.
    QPainter* GetCanvas();
    // Pixel of a point, (0, 0) when it cannot be projected. Returns whether
    // x and y were written (false when the owner has no DrawFrame).
    bool ProjectPoint(const D3DVECTOR& point, int& x, int& y);
    void MoveTo3D(const D3DVECTOR& point);
    void MoveTo3D(float x, float y, float z) { MoveTo3D(D3DVECTOR{x, y, z}); }
    void LineTo3D(const D3DVECTOR& point);
    void LineTo3D(float x, float y, float z) { LineTo3D(D3DVECTOR{x, y, z}); }
    void Line3D(const D3DVECTOR& a, const D3DVECTOR& b);
    void TextOut3D(const D3DVECTOR& point, const QString& text);
    QPoint PenPos() const { return pen_; }

    // Called by the owner view with positions relative to this control.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void MouseMove(TShiftState shift, int x, int y);
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y);

private:
    void RedrawOwner(bool redraw);

    TD3dView* owner_;
    int left_ = 0, top_ = 0, width_ = 100, height_ = 75;
    QPoint pen_;
};
