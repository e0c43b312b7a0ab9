// The setup dialog: creation, showing and hiding, the snapshot that Cancel
// restores, the buttons and the settings file.
#include "forms/FrmSetup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>

#include "d3dvcs/TD3dView.h"
#include "dxenum/ProfileFile.h"
#include "dxenum/SettingsEntries.h"
#include "engine/Device.h"
#include "engine/Direct3DDevice.h"
#include "engine/Direct3DRM.h"
#include "engine/Viewport.h"
#include "error/TUi.h"
#include "scene/Clear.h"

TSetupForm::TSetupForm(QWidget* parent) : QDialog(parent) {
    setObjectName("SetupForm");
    setWindowTitle("Direct3D Options Setup");
    setModal(true);
    CreateLayout();
    ConnectHandlers();
    // The settings file's path is derived from the executable's path.
    SettingsPath = QString::fromStdString(
        SettingsFilePath(QCoreApplication::applicationFilePath().toStdString()));
    // Without a Direct3DRM object, the render-state table is not built and the pages are disabled.
    if (SUCCEEDED(Direct3DRMCreate(IRM.Put())) && IRM) BuildRenderStateTable();
    else PageControl->setEnabled(false);
    // At least the size the dialog was designed for; larger where the
    // style's metrics need it, so that nothing is clipped.
    resize(sizeHint().expandedTo(QSize(322, 277)));
}

// Destruction drops the device references, the snapshot and the driver rows, as a hide does.
TSetupForm::~TSetupForm() { ReleaseDevice(); }

void TSetupForm::ConnectHandlers() {
    connect(cbDither, &QCheckBox::clicked, this, [this] { cbDitherClick(); });
    connect(udShadesUp, &QToolButton::clicked, this, [this] { udShadesClick(true); });
    connect(udShadesDown, &QToolButton::clicked, this, [this] { udShadesClick(false); });
    connect(ShadeCombo, &QComboBox::activated, this, [this] { ShadeComboClick(); });
    connect(LightCombo, &QComboBox::activated, this, [this] { LightComboClick(); });
    connect(FillCombo, &QComboBox::activated, this, [this] { FillComboClick(); });
    connect(QualityCombo, &QComboBox::activated, this, [this] { QualityComboClick(); });
    connect(TextureCombo, &QComboBox::activated, this, [this] { TextureComboClick(); });

    connect(lbVports, &QListWidget::itemClicked, this, [this] { lbVportsClick(); });
    // Both a click and a change of current row refresh the viewport page, so clicking the row that
    // is already current still runs lbVportsClick.
    connect(lbVports, &QListWidget::currentRowChanged, this, [this] { lbVportsClick(); });
    // Each button passes itself, so AnyVportClick receives the one that was clicked.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{rbPerspective, rbOrthographic, cbScale})
        connect(b, &QAbstractButton::clicked, this, [this, b] { AnyVportClick(b); });
    // In these seven edits only Enter is acted on; see eventFilter.
    for (QLineEdit* e : {edBack, edFront, edField, edLeft, edRight, edBottom, edTop}) e->installEventFilter(this);

    connect(RSTypeCombo, &QComboBox::activated, this, [this] { RSTypeComboClick(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnExec, &QPushButton::clicked, this, [this] { btnExecClick(); });

    // A row chosen with the keyboard counts as a click.
    connect(lbDrivers, &QListWidget::currentRowChanged, this, [this] { lbDriversClick(); });
    connect(lbDrivers, &QListWidget::itemDoubleClicked, this, [this] { lbDriversDblClick(); });
    lbDrivers->installEventFilter(this);

    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
}

bool TSetupForm::eventFilter(QObject* watched, QEvent* event) {
    // Every key in the driver list reaches lbDriversKeyDown, but only Enter is consumed. Arrow
    // keys still move the row and so fire lbDriversClick through currentRowChanged.
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (watched == lbDrivers) {
        lbDriversKeyDown(key);
        return enter;
    }
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit || !enter) return QDialog::eventFilter(watched, event);
    // Back, front and field pass their edit to VPortKeyPress; the four plane edits share
    // AnyPlaneKeyPress.
    if (edit == edBack || edit == edFront || edit == edField) VPortKeyPress(edit, key);
    else AnyPlaneKeyPress(key);
    return true;  // Enter in an edit only applies it
}

void TSetupForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window. Only a
    // show requested by the program resets the page and the snapshot.
    if (!event->spontaneous()) FormActivate();
}

void TSetupForm::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Likewise, only a hide made by the program releases the device, so minimising keeps it.
    if (!event->spontaneous()) ReleaseDevice();
}

// The close box keeps the live state, as OK does.
void TSetupForm::closeEvent(QCloseEvent* event) {
    event->accept();
    done(Accepted);
}

// Escape goes through Cancel and restores the snapshot.
void TSetupForm::reject() { btnCancelClick(); }

void TSetupForm::FormActivate() {
    // The old viewport records are dropped before InitDialog takes a fresh snapshot of the current
    // device.
    ClearSnapshot();
    PageControl->setCurrentWidget(tsRMDevice);
    InitDialog();
}

void TSetupForm::InitDialog() {
    TakeSnapshot();
    RefreshAll();
    lbDriversClick();
    // OK and Save stay disabled until MarkChanged runs after the first edit.
    btnOk->setEnabled(false);
    btnSave->setEnabled(false);
}

void TSetupForm::ReleaseDevice() {
    ID3DDevice = nullptr;
    IRMDevice = nullptr;
    CurrentVport = nullptr;
    ClearSnapshot();
    // The list is cleared with its signals blocked, so clearing fires no lbDriversClick after the
    // device is released.
    const QSignalBlocker quiet(lbDrivers);
    lbDrivers->clear();
}

void TSetupForm::TickEngine() {
    if (!IRMDevice || !IRM) return;
    // A tick with a zero time step renders a frame without advancing the scene's time.
    IRM->Tick(0.0f);
    // The view shows what the device rendered.
    if (View) View->update();
}

void TSetupForm::MarkChanged() {
    btnOk->setEnabled(true);
    btnSave->setEnabled(true);
}

void TSetupForm::TakeSnapshot() {
    // The device is found lazily. With none, the saved fields keep their earlier values.
    if (!IRMDevice) FindDevice();
    if (!IRMDevice) return;
    SavedDither = IRMDevice->GetDither();
    SavedShades = IRMDevice->GetShades();
    SavedQuality = IRMDevice->GetQuality();
    SavedTexQuality = IRMDevice->GetTextureQuality();
    // Only the viewport records are cleared here; the four device values have just been replaced.
    ClearSnapshot();
    RefPtr<IDirect3DRMViewportArray> viewports;
    if (FAILED(IRMDevice->GetViewports(viewports.Put())) || !viewports) return;
    for (DWORD i = 0; i < viewports->GetSize(); ++i) {
        RefPtr<IDirect3DRMViewport> viewport;
        // A viewport that cannot be read is skipped, so SavedVports may hold fewer records than
        // the device has viewports.
        if (FAILED(viewports->GetElement(i, viewport.Put()))) continue;
        SavedVports.emplace_back().ReadFrom(viewport.Get());
    }
}

void TSetupForm::ClearSnapshot() { SavedVports.clear(); }

void TSetupForm::RestoreSnapshot() {
    if (!IRMDevice) return;
    IRMDevice->SetDither(SavedDither);
    IRMDevice->SetShades(SavedShades);
    IRMDevice->SetQuality(SavedQuality);
    // The stored texture quality is cast back to the enum that SetTextureQuality takes.
    IRMDevice->SetTextureQuality(static_cast<D3DRMTEXTUREQUALITY>(SavedTexQuality));
    for (TVportData& record : SavedVports) record.ApplyTo(record.Viewport);
    // Renders once, so the view shows the restored state before the dialog closes.
    TickEngine();
}

void TSetupForm::btnOkClick() {
    // Hiding releases the device: render with it first.
    TickEngine();
    done(Accepted);
}

void TSetupForm::btnCancelClick() {
    RestoreSnapshot();  // renders the restored state
    done(Rejected);
}

void TSetupForm::btnSaveClick() {
    // Saving makes the live state the new snapshot, so a later Cancel returns to what was saved
    // rather than to the state at opening.
    TakeSnapshot();
    WriteSettingsFile();
    // OK stays enabled; only Save is disabled until the next change.
    btnSave->setEnabled(false);
}

std::vector<std::string> TSetupForm::RenderStateLines() const {
    std::vector<std::string> lines;
    // Each row of the render-state list becomes one line, in list order.
    for (int i = 0; i < lbRS->count(); ++i) lines.push_back(lbRS->item(i)->text().toStdString());
    return lines;
}

void TSetupForm::WriteSettingsFile() {
    SavedSettings s;
    s.dither = SavedDither;
    s.shades = SavedShades;
    s.quality = SavedQuality;
    s.textureQuality = SavedTexQuality;
    for (const TVportData& record : SavedVports) {
        SavedViewportSettings v;
        // Each viewport is written under its object name, together with the values its record
        // holds.
        v.name = ObjectName(record.Viewport);
        v.projection = record.Projection;
        v.uniformScaling = record.UniformScaling;
        v.front = record.Front;
        v.back = record.Back;
        v.field = record.Field;
        v.left = record.PlaneLeft;
        v.right = record.PlaneRight;
        v.bottom = record.PlaneBottom;
        v.top = record.PlaneTop;
        s.viewports.push_back(v);
    }
    s.renderStates = RenderStateLines();
    std::string error;
    // On failure, the error text that WriteProfileStrings filled in is shown, and the snapshot
    // already taken is kept.
    if (!WriteProfileStrings(SettingsPath.toStdString(), BuildSettingsEntries(s), &error))
        Ui().MessageBox(error, "Save error", TMsgButtons::Ok, TMsgIcon::Error);
}
