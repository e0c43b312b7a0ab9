#pragma once
// The 3D view: the widget in which the scene is rendered. It owns the
// engine objects that exist once per window (root object, DirectDraw object
// and clipper, device, root frame, camera frame, ambient light, headlight),
// holds the viewport controls (TVport) that render the root frame through
// cameras, decides when the engine renders (Tick, Redraw, Paint), presents
// the device's surface in its paint event, and routes key and mouse messages
// to TCtrl bindings.
//
// Rendering happens on demand only. The device is made once at the size of
// the screen in device pixels; resizing reconfigures the viewports.
#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

#include "d3dvcs/TCtrl.h"
#include "d3dvcs/TDeviceSettings.h"
#include "engine/Object.h"

class QPainter;
class THeadlight;
class TVport;
class IDirect3DRM;
class IDirect3DRMDevice;
class IDirect3DRMFrame;
class IDirect3DRMLight;
class IDirectDraw;
class IDirectDrawClipper;
struct GUID;

class TD3dView : public QWidget {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TD3dView* sender)>;

    explicit TD3dView(QWidget* parent = nullptr);
    ~TD3dView() override;

    // Called after every tick, redraw and paint.
    TNotifyEvent OnRedraw;
    bool FastLoop = false;
    // Each device created afterwards gets its culling forced off (locked).
    bool CullNone = false;
    int RMTickValue = 1;
    // The scene's background colour; setting it recolours and redraws.
    QColor Color() const { return color_; }
    void SetColor(const QColor& color);

    QList<TCtrl*> Bindings;
    bool GdiFlipped = false;
    RefPtr<IDirectDraw> IDDraw;
    RefPtr<IDirect3DRM> IRM;
    RefPtr<IDirectDrawClipper> IClipper;
    RefPtr<IDirect3DRMDevice> IRMDevice;
    RefPtr<IDirect3DRMFrame> ICamera;
    RefPtr<IDirect3DRMFrame> IRoot;
    RefPtr<IDirect3DRMLight> IAmbient;
    IDirect3DRMFrame* DrawFrame = nullptr;  // not counted; IRoot unless set
    // The headlight (scene/THeadlight.h): a white light on ICamera while the
    // rendered scene holds no light of its own, re-checked before every
    // render. Enabled at start; switching it re-renders.
    bool HeadlightEnabled() const;
    void SetHeadlightEnabled(bool enabled);
    // Whether the headlight lit the last render.
    bool HeadlightLit() const;
    // Set by an owner while the view is being dragged: keys then run no binding.
    bool Dragging = false;

    // Recreates the device (null driver: the engine's default) and every
    // viewport, keeping the viewports' settings and the device's settings
    // and forced render states. When the view grows past the device it is
    // re-created the same way on the driver it runs on. After both the
    // driver and the default driver have failed, only another call of
    // CreateDevice tries again.
    void CreateDevice(const GUID* driver);
    bool DeviceFailed() const { return deviceFailed_; }
    void Tick();
    void Redraw();
    // What a system paint request does: present, then OnRedraw.
    void Paint();
    // Presents every viewport's rectangle and the device.
    void Update();
    void UpdateBackground();
    void SetDrawFrame(IDirect3DRMFrame* frame);
    void EnsureGdiSurface();
    void AddBinding(TCtrl* ctrl);
    void RemoveBinding(TCtrl* ctrl);
    // Offers message to every binding (no early exit); true if any matched.
    bool DispatchBindings(TMessage& message);
    // The same with the keyboard's Shift, Ctrl and Alt state given.
    bool DispatchBindingsWith(TMessage& message, TShiftState keyboard);
    // Idle-time rendering for owners that want it: Done = true asks to wait
    // for the next event, false for another idle call at once.
    void IdleHandler(QObject* sender, bool& Done);
    // Installs or removes IdleHandler on the application's idle time.
    void SetIdleHandlerInstalled(bool installed);
    bool IdleHandlerInstalled() const;
    // Whether idle calls are running now (they stop when the handler
    // answers Done and resume on the next input, paint or activation).
    bool IdleRunning() const;
    // Whether any frame below frame moves (velocity sum or rotation not 0).
    bool IsMoving(IDirect3DRMFrame* frame);

    const QList<TVport*>& Vports() const { return vports_; }
    // The overlay painter on the device surface (device pixels), made on
    // first use after a render; null without a device.
    QPainter* Canvas();
    // Device pixels per widget pixel.
    double PixelRatio() const;
    // The presented image of the view (device pixels), a copy.
    QImage PresentedImage() const;
    // Bumped by every render of the scene into the device and by every new
    // device; presents and paints leave it. While it stays the same, what
    // was drawn over the surface since is still there.
    std::uint64_t RenderCount() const { return renderCount_; }

    // For TVport.
    void AddVport(TVport* vport);
    void RemoveVport(TVport* vport);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void Render(float delta);
    void AlignControls();
    void EndCanvas();
    void Present();
    bool HandleKey(QKeyEvent* event);
    void HandleMouse(QMouseEvent* event);
    bool DeviceTooSmall() const;
    void GrowDevice();
    void WakeIdle();

    QColor color_;
    std::unique_ptr<THeadlight> headlight_;
    TDeviceSettings deviceSettings_;
    bool deviceFailed_ = false;
    QList<TVport*> vports_;
    TVport* capture_ = nullptr;
    QImage canvasImage_;
    std::unique_ptr<QPainter> canvas_;
    bool presentPending_ = false;
    bool renderOnShow_ = false;  // a render was skipped while hidden
    bool inPaint_ = false;
    std::uint64_t renderCount_ = 0;
    bool idleInstalled_ = false;
    class IdleTimer;
    IdleTimer* idle_ = nullptr;
};
