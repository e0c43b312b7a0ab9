/*
 * Shows and edits the material of the object the owner passes to SetObject. For a face this is its
 * own material; for a builder it is the material of its first face, written back to the whole
 * builder; for a frame only the material mode is edited. UpdateControls fills the bars, value
 * labels, swatches and power text while Updating keeps the bars' change signals from writing back.
 * MaterialChanged reads every bar and the power text, writes them to the material and the object,
 * drops the material and asks the owner to redraw. controls_ lists every control, both for
 * enabling and for the event filter.
 */
#include "forms/FrmMaterial.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "error/Exceptions.h"
#include "error/TUi.h"
#include "forms/FrmDesgn.h"
#include "forms/NumberText.h"
#include "scene/Clear.h"

namespace {

constexpr int kBarMax = 255;

// trunc(max * c), kept inside [0, max]; a NaN component gives 0.
int Scaled(D3DVALUE c, int max) {
    // For example, c = 0.5 with max 255 gives 127.5, truncated to 127; c = -0.2 gives 0, and c =
    // 1.5 is held at 255.
    const double v = std::trunc(static_cast<double>(max) * c);
    // The test is written as !(v > 0) so that NaN lands here too, since every comparison with NaN
    // is false.
    if (!(v > 0)) return 0;
    return v > max ? max : static_cast<int>(v);
}

QSlider* NewBar(QWidget* parent, const char* name) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(name);
    bar->setRange(0, kBarMax);
    // A click in the groove, or Page Up/Down, moves the bar by 5 of its 255.
    bar->setPageStep(5);
    bar->setTickPosition(QSlider::NoTicks);
    return bar;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

TMaterialForm::TMaterialForm(TDesignForm* owner)
    // A window kept in front of its owner. Not Qt::Tool: Qt keeps the
    // owner's shortcuts live in a tool window, and the menu bar's Alt+E,
    // Alt+F, ... would then compete with this dialog's mnemonics.
    : QWidget(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      owner_(owner) {
    setObjectName("MaterialForm");
    setWindowTitle("Material Properties");
    setProperty("helpContext", kHelpContext);
    // The layout is made before the signals are connected, because the connects need the widgets
    // it creates.
    CreateLayout();

    // Moving any one of the six bars writes the whole material, all six components and the power,
    // through MaterialChanged.
    for (QSlider* bar : {tbEmR, tbEmG, tbEmB, tbSpR, tbSpG, tbSpB})
        connect(bar, &QSlider::valueChanged, this,
                [this] { TDesignForm::RunCommand([this] { MaterialChanged(); }); });
    connect(MatModeCombo, &QComboBox::activated, this,
            [this] { TDesignForm::RunCommand([this] { MatModeComboClick(); }); });
    connect(btnNew, &QPushButton::clicked, this,
            [this] { TDesignForm::RunCommand([this] { btnNewClick(); }); });
    // The filter on each control routes Esc, F1, Return in the power box and clicks on the
    // swatches to eventFilter. On the owner it only watches for hiding.
    for (QWidget* control : controls_) control->installEventFilter(this);
    if (owner_) owner_->installEventFilter(this);
    // Until SetObject passes in an object, every control is disabled.
    ShowNoSelection();
}

TMaterialForm::~TMaterialForm() = default;

// Builds one titled group with three rows, R, G and B, each holding a caption, a bar and a value
// label, plus a swatch spanning the rows. The bars and labels come back through the three-element
// arrays. With prefix "Em", the red row's widgets are named laEmRCaption, tbEmR and laEmR.
QGroupBox* TMaterialForm::CreateColourGroup(const QString& title, const char* name,
                                            const char* prefix, const char* captions[3],
                                            QSlider** bars, QLabel** labels, QFrame*& shape) {
    auto* group = new QGroupBox(title, this);
    group->setObjectName(name);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(2);
    const char* components[3] = {"R", "G", "B"};
    for (int i = 0; i < 3; ++i) {
        const QByteArray base = QByteArray(prefix) + components[i];
        auto* caption = NewLabel(group, ("la" + base + "Caption").constData(), captions[i]);
        bars[i] = NewBar(group, ("tb" + base).constData());
        labels[i] = NewLabel(group, ("la" + base).constData(), "0000");
        // The label is wide enough for a three-decimal value, so changing texts do not resize the
        // dialog.
        labels[i]->setMinimumWidth(labels[i]->fontMetrics().horizontalAdvance("0.000 "));
        caption->setBuddy(bars[i]);
        grid->addWidget(caption, i, 0);
        grid->addWidget(bars[i], i, 1);
        grid->addWidget(labels[i], i, 2);
        controls_.insert(controls_.end(), {caption, bars[i], labels[i]});
    }
    shape = new QFrame(group);
    shape->setObjectName(QByteArray(prefix) == "Em" ? "EmissiveShape" : "SpecularShape");
    shape->setFrameShape(QFrame::Box);
    shape->setFixedSize(24, 48);
    shape->setAutoFillBackground(true);
    grid->addWidget(shape, 0, 3, 3, 1);
    controls_.insert(controls_.end(), {group, shape});
    return group;
}

void TMaterialForm::CreateLayout() {
    const char* emissive[3] = {"&Red:", "&Green:", "&Blue:"};
    QSlider* bars[3];
    QLabel* labels[3];
    gbEmissive = CreateColourGroup("&Emissive:", "gbEmissive", "Em", emissive, bars, labels,
                                   EmissiveShape);
    // The arrays are reused for both groups, so each group's widgets are copied into their fields
    // before the next call overwrites them.
    tbEmR = bars[0], tbEmG = bars[1], tbEmB = bars[2];
    laEmR = labels[0], laEmG = labels[1], laEmB = labels[2];
    emissiveRow_ = {{tbEmR, tbEmG, tbEmB}, {laEmR, laEmG, laEmB}, EmissiveShape};

    const char* specular[3] = {"R&ed:", "Gree&n:", "B&lue:"};
    gbSpecular = CreateColourGroup("&Specular:", "gbSpecular", "Sp", specular, bars, labels,
                                   SpecularShape);
    tbSpR = bars[0], tbSpG = bars[1], tbSpB = bars[2];
    laSpR = labels[0], laSpG = labels[1], laSpB = labels[2];
    specularRow_ = {{tbSpR, tbSpG, tbSpB}, {laSpR, laSpG, laSpB}, SpecularShape};

    laPower = NewLabel(this, "laPower", "&Power:");
    edPower = new QLineEdit(this);
    edPower->setObjectName("edPower");
    laPower->setBuddy(edPower);
    laMatMode = NewLabel(this, "laMatMode", "&Frame Material Mode:");
    MatModeCombo = new QComboBox(this);
    MatModeCombo->setObjectName("MatModeCombo");
    MatModeCombo->addItems({"FROMMESH", "FROMPARENT", "FROMFRAME"});
    MatModeCombo->setMaxVisibleItems(3);
    laMatMode->setBuddy(MatModeCombo);
    btnNew = new QPushButton("&New", this);
    btnNew->setObjectName("btnNew");
    btnNew->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
    btnNew->setAutoDefault(false);
    controls_.insert(controls_.end(), {laPower, edPower, laMatMode, MatModeCombo, btnNew});

    auto* powerRow = new QHBoxLayout;
    powerRow->addWidget(laPower);
    powerRow->addWidget(edPower, 1);
    powerRow->addWidget(btnNew);
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    form->setSpacing(4);
    form->addWidget(gbEmissive);
    form->addWidget(gbSpecular);
    form->addLayout(powerRow);
    form->addWidget(laMatMode);
    form->addWidget(MatModeCombo);
    // The window takes the layout's size, and the user cannot resize it.
    form->setSizeConstraint(QLayout::SetFixedSize);
}

// Clears the selection and material first, so an object that is not taken leaves nothing selected.
// A builder without faces counts as no selection.
void TMaterialForm::SetObject(IDirect3DRMObject* object) {
    SelObject = nullptr;
    Material = nullptr;
    if (IsFrame(object)) {
        setWindowTitle("Frame Material Mode");
        SelObject = object;
        SetEnabling(false, {laMatMode, MatModeCombo});
        SelectMaterialMode();
    } else if (IsFace(object)) {
        static_cast<IDirect3DRMFace*>(object)->GetMaterial(Material.Put());
        setWindowTitle("Face Material");
        SelObject = object;
        UpdateControls();
    } else if (IsBuilder(object)) {
        RefPtr<IDirect3DRMFace> face;
        {
            RefPtr<IDirect3DRMFaceArray> faces;
            auto* builder = static_cast<IDirect3DRMMeshBuilder*>(object);
            if (SUCCEEDED(builder->GetFaces(faces.Put())) && faces && faces->GetSize() > 0)
                faces->GetElement(0, face.Put());
        }
        if (!face) {
            ShowNoSelection();
            return;
        }
        face->GetMaterial(Material.Put());
        setWindowTitle("Builder Material");
        SelObject = object;
        UpdateControls();
    } else {
        ShowNoSelection();
    }
}

void TMaterialForm::ShowNoSelection() {
    Material = nullptr;
    setWindowTitle("Material: No Selection");
    EnableControls(false);
}

void TMaterialForm::EnableControls(bool enabled) { SetEnabling(enabled, {}); }

void TMaterialForm::SetEnabling(bool enabled, std::initializer_list<QWidget*> except) {
    for (QWidget* control : controls_)
        control->setEnabled(enabled != (std::find(except.begin(), except.end(), control) != except.end()));
}

void TMaterialForm::UpdateControls() {
    // A hidden dialog is not filled; showEvent and activation fill it later.
    if (!isVisible()) return;
    if (!Material) {
        // A frame is edited through its material mode only: New is offered
        // for faces and builders, whose material it becomes.
        if (IsFrame(SelObject)) {
            SetEnabling(false, {laMatMode, MatModeCombo});
            SelectMaterialMode();
        } else if (SelObject) {
            // A face or builder without a material can only be given a new one, through New.
            SetEnabling(false, {btnNew});
        } else {
            EnableControls(false);
        }
        return;
    }
    // Updating stays set while bar values are set below, so their change signals return early in
    // MaterialChanged instead of writing back.
    Updating = true;
    if (IsFrame(SelObject))
        SetEnabling(true, {btnNew});
    else
        SetEnabling(true, {btnNew, laMatMode, MatModeCombo});
    Material->GetEmissive(&Emissive[0], &Emissive[1], &Emissive[2]);
    Material->GetSpecular(&Specular[0], &Specular[1], &Specular[2]);
    Power = Material->GetPower();
    ShowColours();
    ShowPower();
    Updating = false;
}

// Bars take the component scaled to their maximum, labels show three decimals, and the swatch uses
// the same scaling to 0..255. A component of 1 fills the bar and gives 255.
void TMaterialForm::ShowColour(const ColourRow& row, const D3DVALUE components[3]) {
    for (int i = 0; i < 3; ++i) {
        row.bars[i]->setValue(Scaled(components[i], row.bars[i]->maximum()));
        row.labels[i]->setText(FixedText(components[i], 3));
    }
    PaintShape(row.shape, QColor(Scaled(components[0], 255), Scaled(components[1], 255),
                                 Scaled(components[2], 255)));
}

void TMaterialForm::ShowColours() {
    // Updating is saved and restored rather than cleared, so a call from inside UpdateControls
    // keeps it set there.
    const bool was = Updating;
    Updating = true;
    ShowColour(emissiveRow_, Emissive);
    ShowColour(specularRow_, Specular);
    Updating = was;
}

void TMaterialForm::ShowPower() {
    // A text the user typed and has not applied yet stays while the value
    // it would replace is the one still shown, so that a redraw of the view
    // does not wipe it.
    if (edPower->isModified() && powerObject_ == SelObject && powerShown_ == Power) return;
    // Records what was shown and for which object; the test above compares against these.
    edPower->setText(FixedText(Power, 3));
    powerObject_ = SelObject;
    powerShown_ = Power;
}

void TMaterialForm::PaintShape(QFrame* shape, const QColor& color) {
    QPalette palette = shape->palette();
    palette.setColor(QPalette::Window, color);
    shape->setPalette(palette);
}

QColor TMaterialForm::ShapeColor(const QFrame* shape) const {
    return shape->palette().color(QPalette::Window);
}

void TMaterialForm::SelectMaterialMode() {
    if (!IsFrame(SelObject)) return;
    // The combo items follow the engine's mode order, so the mode serves directly as the index.
    MatModeCombo->setCurrentIndex(static_cast<IDirect3DRMFrame*>(SelObject)->GetMaterialMode());
}

// A text that is no number raises EConvertError, which MaterialChanged catches and rethrows.
D3DVALUE TMaterialForm::ReadPower() const { return StrToSingle(edPower->text()); }

void TMaterialForm::MaterialChanged() {
    // Returns early while the controls are being filled, and when there is no material to write.
    if (Updating || !Material) return;
    D3DVALUE power = 0;
    try {
        power = ReadPower();
    } catch (const EConvertError&) {
        // Nothing is written: the bars go back to the material's colours,
        // the typed text stays to be corrected.
        Material->GetEmissive(&Emissive[0], &Emissive[1], &Emissive[2]);
        Material->GetSpecular(&Specular[0], &Specular[1], &Specular[2]);
        ShowColours();
        throw;
    }
    for (int i = 0; i < 3; ++i) {
        // Each component comes back as bar / maximum: a bar at 51 gives 51 / 255 = 0.2.
        Emissive[i] = static_cast<D3DVALUE>(emissiveRow_.bars[i]->value()) / emissiveRow_.bars[i]->maximum();
        Specular[i] = static_cast<D3DVALUE>(specularRow_.bars[i]->value()) / specularRow_.bars[i]->maximum();
    }
    Material->SetEmissive(Emissive[0], Emissive[1], Emissive[2]);
    Material->SetSpecular(Specular[0], Specular[1], Specular[2]);
    Material->SetPower(power);
    Power = power;
    // The applied text is no longer a pending edit, so ShowPower may replace it.
    edPower->setModified(false);

    // Writing the material onto the object is also what attaches a material made by New. The held
    // reference is then dropped.
    if (IsBuilder(SelObject)) {
        static_cast<IDirect3DRMMeshBuilder*>(SelObject)->SetMaterial(Material.Get());
        Material = nullptr;
    } else if (IsFace(SelObject)) {
        static_cast<IDirect3DRMFace*>(SelObject)->SetMaterial(Material.Get());
        Material = nullptr;
    }
    // The redraw that follows hands the object back and re-reads its material.
    ReportChange();
}

void TMaterialForm::edPowerKeyPress(int key) {
    // Only Return or Enter applies a typed power.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) MaterialChanged();
}

void TMaterialForm::btnNewClick() {
    // Acts only for a face or builder that has no material yet.
    if (Material || !SelObject || IsFrame(SelObject)) return;
    RefPtr<IDirect3DRM> rm;
    // The material is made through a new engine object, with power 0. It reaches the selected
    // object only when MaterialChanged next writes it.
    if (FAILED(Direct3DRMCreate(rm.Put())) || !rm) return;
    rm->CreateMaterial(0.0f, Material.Put());
    UpdateControls();
}

void TMaterialForm::MatModeComboClick() {
    if (!IsFrame(SelObject)) return;
    const int mode = MatModeCombo->currentIndex();
    // Index -1 means the combo has no current item, so nothing is written.
    if (mode < 0) return;
    static_cast<IDirect3DRMFrame*>(SelObject)->SetMaterialMode(static_cast<D3DRMMATERIALMODE>(mode));
    ReportChange();
}

void TMaterialForm::PickColour(const ColourRow& row) {
    // A power text that is not a number is reported before anything changes.
    ReadPower();
    // Only the low 24 bits, 0xRRGGBB, go to the colour chooser. It edits rgb in place, and a false
    // result leaves everything as it was.
    std::uint32_t rgb = ShapeColor(row.shape).rgb() & 0xFFFFFFu;
    if (!Ui().ChooseColor(rgb)) return;
    PaintShape(row.shape, QColor::fromRgb(rgb));
    // Each bar reports its own change; the last call covers a colour whose
    // bars did not move.
    row.bars[0]->setValue(static_cast<int>((rgb >> 16) & 0xFF));
    row.bars[1]->setValue(static_cast<int>((rgb >> 8) & 0xFF));
    row.bars[2]->setValue(static_cast<int>(rgb & 0xFF));
    MaterialChanged();
}

void TMaterialForm::EmissiveShapeMouseDown() { PickColour(emissiveRow_); }

void TMaterialForm::SpecularShapeMouseDown() { PickColour(specularRow_); }

void TMaterialForm::ReportChange() {
    if (owner_) owner_->Update();
}

void TMaterialForm::FormActivate() { UpdateControls(); }

void TMaterialForm::FormKeyDown(int key) {
    // Escape only hides the dialog, so it keeps its place and can be shown again.
    if (key == Qt::Key_Escape) hide();
    else if (key == Qt::Key_F1 && owner_) owner_->ShowHelp(kHelpContext);
}

bool TMaterialForm::eventFilter(QObject* watched, QEvent* event) {
    // The main window closed (not minimized): its scene is gone, so the
    // borrowed object must not be touched again.
    if (watched == owner_) {
        if (event->type() == QEvent::Hide && !event->spontaneous()) {
            SetObject(nullptr);
            hide();
        }
        // Returning false lets the owner handle its own events as usual.
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Esc and F1 are taken in every watched control, so no control acts on them itself.
        if (key == Qt::Key_Escape || key == Qt::Key_F1) {
            FormKeyDown(key);
            return true;
        }
        if (watched == edPower && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // Return in the power box is consumed here and applies the power.
            TDesignForm::RunCommand([&] { edPowerKeyPress(key); });
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        // Filters see presses on disabled widgets too; a disabled swatch
        // does nothing.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isEnabled()) return QWidget::eventFilter(watched, event);
        if (watched == EmissiveShape) {
            TDesignForm::RunCommand([this] { EmissiveShapeMouseDown(); });
            return true;
        }
        if (watched == SpecularShape) {
            TDesignForm::RunCommand([this] { SpecularShapeMouseDown(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMaterialForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F1) {
        FormKeyDown(event->key());
        return;
    }
    QWidget::keyPressEvent(event);
}

void TMaterialForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Becoming the active window refreshes the controls; losing activation does nothing.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TMaterialForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Centred on the screen the first time; every showing refreshes the
    // controls, which were not filled while the dialog was hidden.
    if (!placed_) {
        placed_ = true;
        // The owner's screen is preferred. adjustSize runs first, so the frame size used for
        // centring is the laid-out one.
        if (QScreen* screen = owner_ ? owner_->screen() : this->screen()) {
            adjustSize();
            QRect box(QPoint(0, 0), frameGeometry().size());
            box.moveCenter(screen->availableGeometry().center());
            move(box.topLeft());
        }
    }
    UpdateControls();
}
