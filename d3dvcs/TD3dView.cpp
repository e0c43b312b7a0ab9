/*
 * Hosts a retained-mode 3D scene in a QWidget. The constructor builds the root frame, camera,
 * ambient light, headlight and clipper. The device is made by an owner through CreateDevice or by
 * showEvent; it is sized to the screen or the view, whichever is larger, and is only recreated
 * when the view outgrows it. Render moves or ticks the scene and marks a frame as pending, and
 * paintEvent blits the device's pixel buffer, running the full Paint only for paints the window
 * system asks for. Input goes to the viewport under the mouse (held by capture during a drag) or,
 * failing that, to matching TCtrl bindings. An IdleTimer ticks while the scene moves or FastLoop
 * is off, then waits for WakeIdle.
 */
#include "d3dvcs/TD3dView.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <fenv.h>
#include <cmath>

#include "d3dvcs/QtInput.h"
#include "d3dvcs/TVport.h"
#include "dxenum/ForceRenderState.h"
#include "engine/Device.h"
#include "engine/Direct3D.h"
#include "engine/Direct3DRM.h"
#include "engine/DirectDraw.h"
#include "engine/Frame.h"
#include "engine/Light.h"
#include "error/HResultText.h"
#include "error/ReportFailure.h"
#include "error/TUi.h"
#include "scene/Clear.h"
#include "scene/THeadlight.h"

// Runs the view's idle handler whenever the event loop has nothing else to
// do, until the handler answers Done; the view wakes it again on the next
// input, paint or activation (WakeIdle).
class TD3dView::IdleTimer : public QTimer {
public:
    // A zero interval makes the timer fire on each pass of the event loop; as the view's child it
    // is deleted with the view.
    explicit IdleTimer(TD3dView* view) : QTimer(view), view_(view) {
        setInterval(0);
        connect(this, &QTimer::timeout, this, [this] {
            // Starts true so the timer stops unless IdleHandler clears the flag, which it does
            // only after a Tick.
            bool done = true;
            view_->IdleHandler(view_, done);
            if (done) stop();
        });
    }

private:
    TD3dView* view_;
};

TD3dView::TD3dView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
    // Mouse tracking lets moves with no button held reach HandleMouse, so hovering viewports and
    // WM_MOUSEMOVE bindings see them.
    setMouseTracking(true);
    // The engine computes in floating point and must never trap: divisions
    // by zero give infinities or NaNs.
    fedisableexcept(FE_ALL_EXCEPT);
    // The scene background takes this colour only when UpdateBackground runs, from SetColor or
    // CreateDevice.
    color_ = palette().color(QPalette::Base);
    resize(200, 150);

    // Any of these creations may fail and leave its pointer null, which later code checks before
    // use.
    Direct3DRMCreate(IRM.Put());
    if (IRM) {
        IRM->CreateFrame(nullptr, IRoot.Put());
        // The camera is a child of the root frame, and the ambient light is attached to the root
        // at half intensity.
        IRM->CreateFrame(IRoot.Get(), ICamera.Put());
        IRM->CreateLightRGB(D3DRMLIGHT_AMBIENT, 0.5f, 0.5f, 0.5f, IAmbient.Put());
        if (IRoot && IAmbient) IRoot->AddLight(IAmbient.Get());
    }
    headlight_ = std::make_unique<THeadlight>(IRM.Get());
    // DrawFrame starts at the root, the same value SetDrawFrame restores for a null frame.
    DrawFrame = IRoot.Get();
    DirectDrawCreate(nullptr, IDDraw.Put(), nullptr);
    if (IDDraw) IDDraw->CreateClipper(0, IClipper.Put(), nullptr);
}

TD3dView::~TD3dView() {
    // The redraw callback is cleared first. Then the viewports' handles, the device, the lights
    // and frames, the D3DRM object and the DirectDraw objects are released in that order.
    OnRedraw = nullptr;
    EndCanvas();
    for (TVport* v : vports_) v->IRMVport = nullptr;
    IRMDevice = nullptr;
    IAmbient = nullptr;
    headlight_.reset();
    ICamera = nullptr;
    if (IRoot) ClearFrame(IRoot.Get());
    DrawFrame = nullptr;
    IRoot = nullptr;
    IRM = nullptr;
    IClipper = nullptr;
    IDDraw = nullptr;
    Bindings.clear();
    // The viewport controls are our children and die after this body; they
    // must not call back into a half-destroyed view.
    const QList<TVport*> vports = vports_;
    vports_.clear();
    for (TVport* v : vports) delete v;
}

void TD3dView::SetColor(const QColor& color) {
    color_ = color;
    UpdateBackground();
}

double TD3dView::PixelRatio() const { return devicePixelRatioF(); }

// Duplicates are ignored. Order matters because HandleMouse hit-tests from the last-added viewport
// backwards, so later viewports lie on top.
void TD3dView::AddVport(TVport* vport) {
    if (!vports_.contains(vport)) vports_.append(vport);
    AlignControls();
}

void TD3dView::RemoveVport(TVport* vport) {
    vports_.removeAll(vport);
    // A removed viewport must not keep receiving the mouse events of a drag in progress.
    if (capture_ == vport) capture_ = nullptr;
}

// Compares the view in device pixels with the device: an 800x600 view at ratio 1.5 needs 1200x900,
// which a 1920x1080 device holds. With no device it answers false, so GrowDevice leaves creation
// to showEvent or an owner.
bool TD3dView::DeviceTooSmall() const {
    if (!IRMDevice) return false;
    const double r = PixelRatio();
    return std::lround(width() * r) > static_cast<long>(IRMDevice->GetWidth()) ||
           std::lround(height() * r) > static_cast<long>(IRMDevice->GetHeight());
}

void TD3dView::CreateDevice(const GUID* driver) {
    EndCanvas();
    HRESULT hr = IClipper ? IClipper->SetHWnd(0, reinterpret_cast<WindowToken>(this)) : E_POINTER;
    // On this failure the old device and viewports stay as they were.
    if (FAILED(hr)) {
        ReportFailure("_D3dView", 46, hr, "IClipper->SetHWnd(0, Handle)");
        return;
    }
    for (TVport* v : vports_) v->ReleaseViewport();
    // The old device's settings are saved before it is released and reapplied to the new one; on a
    // first creation deviceSettings_ keeps whatever it holds.
    if (IRMDevice) deviceSettings_.ReadFrom(IRMDevice.Get());
    IRMDevice = nullptr;

    // One device for the window's lifetime, at the size of the screen in
    // device pixels (or of the view, should it be larger, e.g. spanning
    // several screens).
    const double r = PixelRatio();
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // A 1920x1080 screen at ratio 2 gives 3840x2160; with no screen at all the size starts at
    // 1024x768.
    int w = screen ? static_cast<int>(std::lround(screen->size().width() * r)) : 1024;
    int h = screen ? static_cast<int>(std::lround(screen->size().height() * r)) : 768;
    w = std::max(w, static_cast<int>(std::lround(width() * r)));
    h = std::max(h, static_cast<int>(std::lround(height() * r)));

    if (IRM) hr = IRM->CreateDeviceFromClipper(IClipper.Get(), driver, w, h, IRMDevice.Put());
    else hr = E_POINTER;
    // The requested driver failed: warn, then retry with a null driver. Only if that also fails
    // does the view stay without a device, with its viewports already released.
    if (FAILED(hr)) {
        Ui().MessageBox("Could't create device\nHRESULT = " + HResultText(hr) +
                            "\nTrying to use default driver!",
                        "Device error", TMsgButtons::Ok, TMsgIcon::Warning);
        IRMDevice = nullptr;
        hr = IRM ? IRM->CreateDeviceFromClipper(IClipper.Get(), nullptr, w, h, IRMDevice.Put())
                 : E_POINTER;
        if (FAILED(hr)) {
            IRMDevice = nullptr;
            // Until an owner asks again, showing or resizing the view does
            // not try (and prompt) again.
            deviceFailed_ = true;
            ReportFailure("_D3dView", 67, hr,
                          "IRM->CreateDeviceFromClipper( IClipper, NULL, width, height, &IRMDevice)");
            return;
        }
    }
    deviceFailed_ = false;
    ++renderCount_;
    // Settings go on before the viewports are made on the device and before the cull override.
    deviceSettings_.ApplyTo(IRMDevice.Get());
    AlignControls();
    for (TVport* v : vports_) v->CreateViewport(IRM.Get(), IRMDevice.Get(), ICamera.Get());
    // Forced after the carried-over states, so the flag wins over them.
    if (CullNone) ForceDeviceRenderState(IRMDevice.Get(), D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    UpdateBackground();
}

// The painter is ended before the image it draws into is dropped, because that image wraps the
// device's own pixel memory. Render and CreateDevice both come here first.
void TD3dView::EndCanvas() {
    if (canvas_) {
        canvas_->end();
        canvas_.reset();
    }
    canvasImage_ = QImage();
}

// Wraps the device's pixel buffer in a QImage without copying it, so drawing goes straight into
// the pixels paintEvent shows; the painter lives until EndCanvas. Gives null when there is no
// device or buffer.
QPainter* TD3dView::Canvas() {
    if (canvas_) return canvas_.get();
    if (!IRMDevice || !IRMDevice->MutablePixels()) return nullptr;
    canvasImage_ = QImage(reinterpret_cast<uchar*>(IRMDevice->MutablePixels()),
                          static_cast<int>(IRMDevice->GetWidth()),
                          static_cast<int>(IRMDevice->GetHeight()), IRMDevice->Pitch(),
                          QImage::Format_RGB32);
    canvas_ = std::make_unique<QPainter>(&canvasImage_);
    QFont f = font();
    // The overlay's text has the widget font's size on screen.
    if (f.pixelSize() > 0) f.setPixelSize(static_cast<int>(std::lround(f.pixelSize() * PixelRatio())));
    else f.setPointSizeF(f.pointSizeF() * PixelRatio());
    canvas_->setFont(f);
    canvas_->setPen(Qt::black);
    return canvas_.get();
}

// The canvas is closed before rendering and again after OnRedraw, so overlay drawing happens only
// inside the callback.
void TD3dView::Render(float delta) {
    EndCanvas();
    if (IRM && IRMDevice && IRoot) {
        // Every command that changes the scene ends in a render, so this is
        // the one place that sees every change; the walk costs far less
        // than the render that follows.
        headlight_->Update(ICamera.Get());
        // A view not shown yet only moves the scene: its first show renders
        // anyway, and a big scene's first render is the costly one.
        renderOnShow_ = !isVisible();
        if (renderOnShow_) {
            IRM->Move(delta);
        } else {
            IRM->Tick(delta);
            ++renderCount_;
            Present();
        }
    }
    // Reset so EnsureGdiSurface flips once again after each render.
    GdiFlipped = false;
    if (OnRedraw) OnRedraw(this);
    EndCanvas();
}

bool TD3dView::HeadlightEnabled() const { return headlight_->Enabled(); }

void TD3dView::SetHeadlightEnabled(bool enabled) {
    headlight_->SetEnabled(enabled);
    Redraw();
}

bool TD3dView::HeadlightLit() const { return headlight_->Lit(); }

// Tick advances the scene by RMTickValue; Redraw renders with zero delta, so nothing moves.
void TD3dView::Tick() { Render(static_cast<float>(RMTickValue)); }

void TD3dView::Redraw() { Render(0.0f); }

void TD3dView::Present() {
    // Marks the frame as fresh for paintEvent. During a paint no further update is queued; Paint
    // also presents, so queuing here would schedule paint after paint.
    presentPending_ = true;
    if (!inPaint_) QWidget::update();
}

// Runs only for paints the window system asked for. The device handles the paint, the viewports
// and device are updated, and then OnRedraw may draw over the result.
void TD3dView::Paint() {
    if (!IRM || !IRMDevice || !IRoot) return;
    IRMDevice->HandlePaint(reinterpret_cast<std::uintptr_t>(this));
    Update();
    if (OnRedraw) OnRedraw(this);
    EndCanvas();
}

void TD3dView::Update() {
    for (TVport* v : vports_) v->Update();
    if (IRMDevice) {
        IRMDevice->Update();
        Present();
    }
}

void TD3dView::UpdateBackground() {
    if (!IRoot) return;
    IRoot->SetSceneBackgroundRGB(color_.redF(), color_.greenF(), color_.blueF());
    Redraw();
}

void TD3dView::SetDrawFrame(IDirect3DRMFrame* frame) { DrawFrame = frame ? frame : IRoot.Get(); }

void TD3dView::EnsureGdiSurface() {
    if (IDDraw && !GdiFlipped && SUCCEEDED(IDDraw->FlipToGDISurface())) GdiFlipped = true;
}

void TD3dView::AddBinding(TCtrl* ctrl) {
    if (ctrl) Bindings.append(ctrl);
}

void TD3dView::RemoveBinding(TCtrl* ctrl) { Bindings.removeAll(ctrl); }

// Takes the live keyboard state, including Alt, rather than an event's. HandleKey passes only
// Shift and Ctrl, and HandleMouse only Alt.
bool TD3dView::DispatchBindings(TMessage& message) {
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    TShiftState keyboard = 0;
    if (mods.testFlag(Qt::ShiftModifier)) keyboard |= ssShift;
    if (mods.testFlag(Qt::ControlModifier)) keyboard |= ssCtrl;
    if (mods.testFlag(Qt::AltModifier)) keyboard |= ssAlt;
    return DispatchBindingsWith(message, keyboard);
}

// Every matching binding fires, not only the first; the result is true when any binding matched,
// even if none has an Action.
bool TD3dView::DispatchBindingsWith(TMessage& message, TShiftState keyboard) {
    bool any = false;
    // A binding's action may register or drop bindings: walk a copy.
    const QList<TCtrl*> bindings = Bindings;
    for (TCtrl* c : bindings) {
        if (!MatchBinding(*c, message, keyboard)) continue;
        any = true;
        if (c->Action) c->Action(c);
    }
    return any;
}

// While the application is inactive the timer stops. With FastLoop on and nothing in the tree
// moving, Done stays true as the timer set it, so the timer stops as well. Otherwise one Tick runs
// and the loop goes on.
void TD3dView::IdleHandler(QObject*, bool& Done) {
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
        Done = true;
        return;
    }
    if (!FastLoop || IsMoving(IRoot.Get())) {
        Tick();
        Done = false;
    }
}

void TD3dView::SetIdleHandlerInstalled(bool installed) {
    idleInstalled_ = installed;
    // The timer is made on the first install and kept; uninstalling only stops it.
    if (installed && !idle_) idle_ = new IdleTimer(this);
    if (idle_) {
        if (installed) idle_->start();
        else idle_->stop();
    }
}

bool TD3dView::IdleHandlerInstalled() const { return idleInstalled_; }

bool TD3dView::IdleRunning() const { return idle_ && idle_->isActive(); }

void TD3dView::WakeIdle() {
    // Restarts a timer the handler stopped, but only while the handler is installed.
    if (idleInstalled_ && idle_ && !idle_->isActive()) idle_->start();
}

// Walks the frame tree depth-first, measuring velocity and rotation against the root, and answers
// true at the first moving child. A frame whose children cannot be read counts as still.
bool TD3dView::IsMoving(IDirect3DRMFrame* frame) {
    if (!frame) return false;
    RefPtr<IDirect3DRMFrameArray> children;
    if (FAILED(frame->GetChildren(children.Put())) || !children) return false;
    for (DWORD i = 0; i < children->GetSize(); ++i) {
        RefPtr<IDirect3DRMFrame> child;
        if (FAILED(children->GetElement(i, child.Put())) || !child) continue;
        // A value that cannot be read counts as standing still.
        D3DVECTOR v{0, 0, 0}, axis{0, 0, 0};
        D3DVALUE angle = 0;
        if (FAILED(child->GetVelocity(IRoot.Get(), &v, 1))) v = D3DVECTOR{0, 0, 0};
        if (FAILED(child->GetRotation(IRoot.Get(), &axis, &angle))) angle = 0;
        if (v.x + v.y + v.z != 0.0f || angle != 0.0f) return true;
        if (IsMoving(child.Get())) return true;
    }
    return false;
}

void TD3dView::AlignControls() {
    const double r = PixelRatio();
    const int w = static_cast<int>(std::lround(width() * r));
    const int h = static_cast<int>(std::lround(height() * r));
    // Only viewports with AlignClient set are stretched over the whole view, in device pixels; the
    // others keep their bounds.
    for (TVport* v : vports_)
        if (v->AlignClient) v->SetBounds(0, 0, w, h);
}

void TD3dView::GrowDevice() {
    if (!DeviceTooSmall()) return;
    // The same driver again; CreateDevice carries the device's settings
    // and forced states and the viewports' settings over.
    const GUID driver = GetSoftwareDriver(IRMDevice->Driver()).guid;
    CreateDevice(&driver);
}

void TD3dView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The device is grown before the viewports are aligned and redrawn, so they are laid out on
    // the device that will render.
    GrowDevice();
    AlignControls();
    Redraw();
}

void TD3dView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window exists now: make the device if no owner did (and no
    // attempt has failed for good).
    if (!IRMDevice) {
        if (!deviceFailed_) CreateDevice(nullptr);
    } else {
        GrowDevice();
    }
    // Set when a Render ran while the view was hidden and only moved the scene.
    if (renderOnShow_) Redraw();
}

void TD3dView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) Redraw();
    if (event->type() == QEvent::ActivationChange) {
        // The idle handler stops while the application is inactive, so regaining activation must
        // wake it.
        if (IRMDevice) IRMDevice->HandleActivate(isActiveWindow() ? 1 : 0);
        WakeIdle();
    }
}

// Returns a copy of the part of the device the view shows, clamped to the device: a 500x400 view
// at ratio 2 gives 1000x800. The copy does not change with later renders.
QImage TD3dView::PresentedImage() const {
    if (!IRMDevice || !IRMDevice->Pixels()) return {};
    const double r = PixelRatio();
    const int w = std::min<int>(static_cast<int>(std::lround(width() * r)), IRMDevice->GetWidth());
    const int h = std::min<int>(static_cast<int>(std::lround(height() * r)), IRMDevice->GetHeight());
    QImage wrap(reinterpret_cast<const uchar*>(IRMDevice->Pixels()),
                static_cast<int>(IRMDevice->GetWidth()), static_cast<int>(IRMDevice->GetHeight()),
                IRMDevice->Pitch(), QImage::Format_RGB32);
    return wrap.copy(0, 0, w, h);
}

void TD3dView::paintEvent(QPaintEvent*) {
    WakeIdle();
    inPaint_ = true;
    // A paint that only shows a frame just rendered needs no OnRedraw; one
    // the window system asked for (an exposed window) runs the full Paint.
    if (!presentPending_) Paint();
    presentPending_ = false;
    inPaint_ = false;

    QPainter p(this);
    // With no device, the view is filled with the background colour.
    if (!IRMDevice || !IRMDevice->Pixels()) {
        p.fillRect(rect(), color_);
        return;
    }
    const double r = PixelRatio();
    QImage surface(reinterpret_cast<const uchar*>(IRMDevice->Pixels()),
                   static_cast<int>(IRMDevice->GetWidth()), static_cast<int>(IRMDevice->GetHeight()),
                   IRMDevice->Pitch(), QImage::Format_RGB32);
    // The ratio maps device pixels 1:1 onto the screen; the part of the device beyond the view
    // falls outside the widget and is clipped.
    surface.setDevicePixelRatio(r);
    p.drawImage(QPointF(0, 0), surface);
}

bool TD3dView::HandleKey(QKeyEvent* event) {
    WakeIdle();
    // While Dragging, keys are left to QWidget's default handling.
    if (Dragging) return false;
    TMessage m = KeyMessage(*event);
    const Qt::KeyboardModifiers mods = event->modifiers();
    TShiftState keyboard = 0;
    if (mods.testFlag(Qt::ShiftModifier)) keyboard |= ssShift;
    if (mods.testFlag(Qt::ControlModifier)) keyboard |= ssCtrl;
    const bool matched = DispatchBindingsWith(m, keyboard);
    // A matched key renders at once when no idle loop runs; otherwise the woken timer does it.
    if (matched && !idleInstalled_) Tick();
    return matched;
}

void TD3dView::keyPressEvent(QKeyEvent* event) {
    if (!HandleKey(event)) QWidget::keyPressEvent(event);
}

void TD3dView::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeat shows up as further key-downs only, as on the original
    // platform; the repeated releases are dropped.
    if (event->isAutoRepeat()) return;
    if (!HandleKey(event)) QWidget::keyReleaseEvent(event);
}

namespace {
// Any other button maps to the left one; moves carry no button and never reach this.
TMouseButton ButtonOf(Qt::MouseButton b) {
    if (b == Qt::RightButton) return TMouseButton::mbRight;
    if (b == Qt::MiddleButton) return TMouseButton::mbMiddle;
    return TMouseButton::mbLeft;
}
}  // namespace

void TD3dView::HandleMouse(QMouseEvent* event) {
    WakeIdle();
    // Events with no message number, such as presses of other buttons, are dropped before any
    // viewport sees them.
    const std::int32_t msg = MouseMessageNumber(event->type(), event->button());
    if (!msg) return;
    const double r = PixelRatio();
    // Flooring to device pixels: x = 10.7 at ratio 1.5 gives 16.05, hence 16.
    const int x = static_cast<int>(std::floor(event->position().x() * r));
    const int y = static_cast<int>(std::floor(event->position().y() * r));
    const Qt::MouseButtons held = event->buttons();

    // A viewport holding capture gets every event until all buttons are up. Otherwise the target
    // is the topmost enabled viewport under the point, searched from the last added.
    TVport* target = capture_;
    if (!target)
        for (auto it = vports_.crbegin(); it != vports_.crend(); ++it)
            if ((*it)->Enabled && (*it)->ContainsPoint(x, y)) {
                target = *it;
                break;
            }
    if (target) {
        TShiftState shift = ShiftStateOf(event->modifiers(), held);
        // Viewports get coordinates relative to their own top-left corner.
        const int vx = x - target->Left(), vy = y - target->Top();
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            capture_ = target;
            target->MouseDown(ButtonOf(event->button()), shift, vx, vy);
            break;
        case QEvent::MouseButtonDblClick:
            capture_ = target;
            target->MouseDown(ButtonOf(event->button()), shift | ssDouble, vx, vy);
            break;
        case QEvent::MouseButtonRelease:
            // Pressing left, then right, then releasing left leaves the right button held, so
            // capture stays.
            if (held == Qt::NoButton) capture_ = nullptr;
            target->MouseUp(ButtonOf(event->button()), shift, vx, vy);
            break;
        default:
            target->MouseMove(shift, vx, vy);
            break;
        }
        return;
    }
    TMessage m;
    m.Msg = msg;
    m.WParam = MouseKeyFlags(event->modifiers(), held);
    m.LParam = MakeLParam(x, y);
    // Only Alt goes in the keyboard state; Shift, Ctrl and the buttons travel in the wParam flags.
    TShiftState keyboard = event->modifiers().testFlag(Qt::AltModifier) ? ssAlt : 0;
    if (DispatchBindingsWith(m, keyboard) && !idleInstalled_) Tick();
}

void TD3dView::mousePressEvent(QMouseEvent* event) { HandleMouse(event); }
void TD3dView::mouseReleaseEvent(QMouseEvent* event) { HandleMouse(event); }
void TD3dView::mouseDoubleClickEvent(QMouseEvent* event) { HandleMouse(event); }
void TD3dView::mouseMoveEvent(QMouseEvent* event) { HandleMouse(event); }
