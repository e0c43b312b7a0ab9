#pragma once
// The material dialog: a modeless tool window over the main window that
// edits the material of the selected face or mesh builder (emissive and
// specular colours, specular power) and the material mode of the selected
// frame. It keeps no selection of its own: the main window hands it the
// current selection after every rendered frame (SetObject). Every change is
// written into the engine at once, then the main window's Update renders it
// and marks the document modified; the redraw that follows hands the object
// back, so the controls always show the engine's values.
#include <QWidget>
#include <initializer_list>
#include <vector>

#include "engine/Engine.h"
#include "forms/TSelectionSink.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class TDesignForm;

class TMaterialForm : public QWidget, public TSelectionSink {
    Q_OBJECT
public:
    // owner: the main window whose Update reports each change (may be null);
    // the dialog stays on top of it.
    explicit TMaterialForm(TDesignForm* owner);
    ~TMaterialForm() override;

    // Controls.
    QGroupBox *gbEmissive = nullptr, *gbSpecular = nullptr;
    QSlider *tbEmR = nullptr, *tbEmG = nullptr, *tbEmB = nullptr;
    QLabel *laEmR = nullptr, *laEmG = nullptr, *laEmB = nullptr;
    QFrame* EmissiveShape = nullptr;
    QSlider *tbSpR = nullptr, *tbSpG = nullptr, *tbSpB = nullptr;
    QLabel *laSpR = nullptr, *laSpG = nullptr, *laSpB = nullptr;
    QFrame* SpecularShape = nullptr;
    QLabel* laPower = nullptr;
    QLineEdit* edPower = nullptr;
    QLabel* laMatMode = nullptr;
    QComboBox* MatModeCombo = nullptr;  // row index = D3DRMMATERIALMODE
    QPushButton* btnNew = nullptr;

    // The edited frame, face or builder: the main window's selection,
    // borrowed. Null when nothing is edited.
    IDirect3DRMObject* SelObject = nullptr;
    // The material shown and edited; the dialog's own reference.
    RefPtr<IDirect3DRMMaterial> Material;
    // Working copies of the material's values.
    D3DVALUE Emissive[3] = {0, 0, 0};
    D3DVALUE Specular[3] = {0, 0, 0};
    D3DVALUE Power = 0;
    // Set while the controls are filled from the material; the change
    // handlers then do nothing.
    bool Updating = false;

    // A face or builder shows its material (a builder: its first face's);
    // a frame its material mode; anything else, or null, no selection.
    void SetObject(IDirect3DRMObject* object) override;
    void ShowNoSelection();
    // Fills the controls from Material and sets their enabling; does
    // nothing while the dialog is hidden.
    void UpdateControls();
    void EnableControls(bool enabled);

    // Handlers. Those that read edPower throw EConvertError on a text that
    // is not a finite number, before they change anything.
    void FormActivate();
    // Escape hides the dialog, wherever the focus is inside it; F1 opens
    // its help topic.
    void FormKeyDown(int key);
    // Writes the six bars and the power into the material, sets the
    // material on the face or builder and reports the change.
    void MaterialChanged();
    void edPowerKeyPress(int key);
    // Creates a material (power 0) for a face or builder that has none; it
    // reaches the object with the first change.
    void btnNewClick();
    void MatModeComboClick();
    void EmissiveShapeMouseDown();
    void SpecularShapeMouseDown();

    // The colour a swatch shows.
    QColor ShapeColor(const QFrame* shape) const;

    static constexpr int kHelpContext = 150;

protected:
    // Key preview and the swatches' mouse presses.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct ColourRow {
        QSlider* bars[3];
        QLabel* labels[3];
        QFrame* shape;
    };
    QGroupBox* CreateColourGroup(const QString& title, const char* name, const char* prefix,
                                 const char* captions[3], QSlider** bars, QLabel** labels,
                                 QFrame*& shape);
    void CreateLayout();
    // Every control enabled as `enabled` says, but those in `except` the
    // other way; each control changes state at most once, so the redraw
    // of every frame does not make the dialog flicker.
    void SetEnabling(bool enabled, std::initializer_list<QWidget*> except);
    // Bars, labels and swatch of one group from three components.
    void ShowColour(const ColourRow& row, const D3DVALUE components[3]);
    void ShowColours();
    void ShowPower();
    void PaintShape(QFrame* shape, const QColor& color);
    // Runs the colour dialog for a swatch and moves its group's bars.
    void PickColour(const ColourRow& row);
    // edPower as a number; throws EConvertError.
    D3DVALUE ReadPower() const;
    void SelectMaterialMode();
    // The owner's Update, when there is an owner.
    void ReportChange();

    TDesignForm* owner_;
    ColourRow emissiveRow_{}, specularRow_{};
    // Every control whose enabling EnableControls sets.
    std::vector<QWidget*> controls_;
    // What edPower was last filled with; a text typed over it survives the
    // refreshes of every redraw until it is applied or the value changes.
    IDirect3DRMObject* powerObject_ = nullptr;
    D3DVALUE powerShown_ = 0;
    bool placed_ = false;
};
