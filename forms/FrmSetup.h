#pragma once
// The "Direct3D Options Setup" dialog. It works on the live device of the
// main window's 3D view (element 0 of the engine's device list) and on that
// device's viewports: every change is applied at once and rendered; OK
// keeps the changes, Cancel puts back the state remembered when the dialog
// was shown (or at the last Save); Save writes the current state into the
// settings file beside the executable. Four pages: the device, its
// viewports, the forced Direct3D render states and the drivers.
//
// The dialog is made once and hidden between uses; the owner sets View
// before showing it. Closing it with the window's close box keeps the
// changes, as OK does; Escape cancels.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "d3dvcs/TVportData.h"
#include "engine/Direct3D.h"
#include "engine/Object.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class TD3dView;
class IDirect3DDevice;
class IDirect3DRM;
class IDirect3DRMDevice;
class IDirect3DRMViewport;

class TSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit TSetupForm(QWidget* parent = nullptr);
    ~TSetupForm() override;

    // Pages.
    QTabWidget* PageControl = nullptr;
    QWidget *tsRMDevice = nullptr, *tsRMViewports = nullptr, *tsRenderState = nullptr,
            *tsDrivers = nullptr;
    // "RM Device".
    QLabel *laBufs = nullptr, *laTrigs = nullptr, *laWidth = nullptr, *laHeight = nullptr,
           *laVports = nullptr, *laShd = nullptr;
    QCheckBox *cbCull = nullptr, *cbHide = nullptr, *cbDither = nullptr;
    QRadioButton *rbMono = nullptr, *rbRGB = nullptr;
    QToolButton *udShadesUp = nullptr, *udShadesDown = nullptr;
    QComboBox *ShadeCombo = nullptr, *LightCombo = nullptr, *FillCombo = nullptr,
              *QualityCombo = nullptr, *TextureCombo = nullptr;
    // "RM Viewports".
    QListWidget* lbVports = nullptr;
    QLabel *laXOffset = nullptr, *laYOffset = nullptr, *laVWidth = nullptr, *laVHeight = nullptr;
    QRadioButton *rbPerspective = nullptr, *rbOrthographic = nullptr;
    QCheckBox* cbScale = nullptr;
    QLineEdit *edBack = nullptr, *edFront = nullptr, *edField = nullptr;
    QLineEdit *edLeft = nullptr, *edRight = nullptr, *edBottom = nullptr, *edTop = nullptr;
    // "Render State".
    QComboBox *RSTypeCombo = nullptr, *RSValCombo = nullptr;
    QPushButton *btnAdd = nullptr, *btnDelete = nullptr, *btnExec = nullptr;
    QListWidget* lbRS = nullptr;
    // "Drivers".
    QListWidget* lbDrivers = nullptr;
    QPlainTextEdit* DriversMemo = nullptr;
    // Buttons.
    QPushButton *btnCancel = nullptr, *btnSave = nullptr, *btnOk = nullptr;

    bool Updating = false;
    std::int32_t SavedDither = 0;
    std::uint32_t SavedShades = 0, SavedQuality = 0, SavedTexQuality = 0;
    std::vector<TVportData> SavedVports;  // one per viewport, in the device's order
    RefPtr<IDirect3DRM> IRM;
    RefPtr<IDirect3DDevice> ID3DDevice;
    RefPtr<IDirect3DRMDevice> IRMDevice;
    IDirect3DRMViewport* CurrentVport = nullptr;  // not counted
    D3DDEVICEDESC CurrentDesc;
    TD3dView* View = nullptr;  // borrowed
    // Where Save writes; the executable's path with ".ini" unless changed.
    QString SettingsPath;

    void InitDialog();
    void ReleaseDevice();
    void RefreshAll();
    void TickEngine();

    // "RM Device" handlers.
    void cbDitherClick();
    void udShadesClick(bool up);
    void ShadeComboClick();
    void LightComboClick();
    void FillComboClick();
    void QualityComboClick();
    void TextureComboClick();
    // "RM Viewports" handlers; the key handlers act on Enter only.
    void lbVportsClick();
    void AnyVportClick(QObject* sender);
    void VPortKeyPress(QLineEdit* edit, int key);
    void AnyPlaneKeyPress(int key);
    // "Render State" handlers.
    void RSTypeComboClick();
    void btnAddClick();
    void btnDeleteClick();
    void btnExecClick();
    // "Drivers" handlers.
    void lbDriversClick();
    void lbDriversKeyDown(int key);
    void lbDriversDblClick();
    // Buttons.
    void btnOkClick();
    void btnCancelClick();
    void btnSaveClick();

    // Escape cancels.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateLayout();
    QWidget* CreateDevicePage();
    QWidget* CreateViewportPage();
    QWidget* CreateRenderStatePage();
    QWidget* CreateDriversPage();
    void ConnectHandlers();
    void BuildRenderStateTable();
    void FormActivate();

    void FindDevice();
    void ReadDeviceCaps();
    void ShowDevice();
    void SetQualityPart(DWORD mask, int part);
    void DeviceChanged();
    void FillViewports();
    void ShowViewport();
    IDirect3DRMViewport* SelectedViewport() const;
    void FillDrivers();

    void TakeSnapshot();
    void ClearSnapshot();
    void RestoreSnapshot();
    void MarkChanged();
    void WriteSettingsFile();
    std::vector<std::string> RenderStateLines() const;
};
