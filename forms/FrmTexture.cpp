#include "forms/FrmTexture.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "error/TUi.h"
#include "forms/FrmDesgn.h"
#include "forms/FrmTextureValues.h"
#include "forms/NumberText.h"
#include "scene/Clear.h"

using namespace texture_values;

TTextureForm::TTextureForm(TDesignForm* designForm, QWidget* parent)
    // A window of its own kept in front of its owner. Not Qt::Tool: Qt keeps
    // the owner's shortcuts live in a tool window, and the owner's Alt+M,
    // Alt+O, ... would then compete with this dialog's mnemonics.
    : QWidget(parent ? parent : designForm, Qt::Dialog), designForm_(designForm) {
    setObjectName("TextureForm");
    setWindowTitle("Texture Properties");
    setProperty("helpContext", kHelpContext);
    CreateLayout();
    ConnectHandlers();
    // Key preview: Escape and F1 reach the form whichever control has focus.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    ShowNoSelection();
}

TTextureForm::~TTextureForm() = default;

void TTextureForm::ConnectHandlers() {
    auto guarded = [](void (TTextureForm::*handler)(), TTextureForm* self) {
        return [handler, self] { TDesignForm::RunCommand([&] { (self->*handler)(); }); };
    };
    for (QLineEdit* edit : {edColors, edShades, edOriginX, edOriginY, edWidth, edHeight})
        connect(edit, &QLineEdit::returnPressed, this, guarded(&TTextureForm::TextureChanged, this));
    for (QCheckBox* box : {cbScaled, cbTransparent})
        connect(box, &QCheckBox::toggled, this, guarded(&TTextureForm::TextureChanged, this));
    for (QSlider* bar : {tbRed, tbGreen, tbBlue})
        connect(bar, &QSlider::valueChanged, this, guarded(&TTextureForm::TextureChanged, this));
    connect(btnOpen, &QPushButton::clicked, this, guarded(&TTextureForm::btnOpenClick, this));
    connect(btnReload, &QPushButton::clicked, this, guarded(&TTextureForm::btnReloadClick, this));
    connect(btnRemove, &QPushButton::clicked, this, guarded(&TTextureForm::btnRemoveClick, this));
}

void TTextureForm::SetObject(IDirect3DRMObject* object) {
    SelObject = nullptr;
    Texture = nullptr;
    if (IsTexture(object)) {
        Texture.Assign(static_cast<IDirect3DRMTexture*>(object));
        setWindowTitle("Texture Properties");
    } else if (IsFace(object)) {
        static_cast<IDirect3DRMFace*>(object)->GetTexture(Texture.Put());
        setWindowTitle("Face Texture");
    } else if (IsFrame(object)) {
        static_cast<IDirect3DRMFrame*>(object)->GetTexture(Texture.Put());
        setWindowTitle("Frame Texture");
    } else if (IsBuilder(object)) {
        // The first face alone: this runs after every rendered frame, and
        // the builder's whole face array would cost one object per face.
        auto* builder = static_cast<IDirect3DRMMeshBuilder*>(object);
        RefPtr<IDirect3DRMFace> first;
        if (builder->GetFaceCount() > 0) builder->GetFace(0, first.Put());
        if (!first) {
            ShowNoSelection();
            return;
        }
        first->GetTexture(Texture.Put());
        setWindowTitle("Builder Texture");
    } else {
        ShowNoSelection();
        return;
    }
    SelObject = object;
    UpdateControls();
}

void TTextureForm::ShowNoSelection() {
    Texture = nullptr;
    setWindowTitle("Texture: No Selection");
    EnableControls(false);
}

void TTextureForm::EnableControls(bool enabled) {
    const QList<QWidget*> controls = {
        edColors, edShades, cbScaled, cbTransparent, gbOrigin, edOriginX, edOriginY, gbSize,
        edWidth, edHeight, gbTransparentColor, tbRed, tbGreen, tbBlue, laR, laG, laB, Shape,
        laTexPath, btnOpen, btnReload, btnRemove};
    for (QWidget* control : controls) control->setEnabled(enabled);
    for (QLabel* label : findChildren<QLabel*>()) label->setEnabled(enabled);
    btnOpen->setEnabled(true);
    if (IsTexture(SelObject))
        for (QPushButton* button : {btnOpen, btnReload, btnRemove}) button->setEnabled(false);
}

void TTextureForm::UpdateControls() {
    if (!isVisible()) return;
    if (!Texture) {
        EnableControls(false);
        return;
    }
    Updating = true;
    EnableControls(true);
    Colors = Texture->GetColors();
    Shades = Texture->GetShades();
    Transparent = Texture->GetDecalTransparency();
    TransparentColor = Texture->GetDecalTransparentColor();
    Texture->GetDecalOrigin(&OriginX, &OriginY);
    Scaled = Texture->GetDecalScale();
    Texture->GetDecalSize(&DecalWidth, &DecalHeight);

    edColors->setText(QString::number(Colors));
    edShades->setText(QString::number(Shades));
    edOriginX->setText(QString::number(OriginX));
    edOriginY->setText(QString::number(OriginY));
    cbTransparent->setChecked(Transparent != 0);
    cbScaled->setChecked(Scaled != 0);
    edWidth->setText(FixedText(DecalWidth, 3));
    edHeight->setText(FixedText(DecalHeight, 3));

    const float components[3] = {D3DRMColorGetRed(TransparentColor),
                                 D3DRMColorGetGreen(TransparentColor),
                                 D3DRMColorGetBlue(TransparentColor)};
    QSlider* bars[3] = {tbRed, tbGreen, tbBlue};
    QLabel* labels[3] = {laR, laG, laB};
    std::uint32_t swatch = 0;
    for (int i = 0; i < 3; ++i) {
        bars[i]->setValue(BarOfComponent(components[i]));
        labels[i]->setText(FixedText(components[i], 3));
        swatch = swatch << 8 | static_cast<std::uint32_t>(ByteOfComponent(components[i]));
    }

    const QString name = QString::fromStdString(Texture->Name());
    laTexPath->setText(name);
    laTexPath->setToolTip(name);
    // A path too long for the label shows its end, where the file's name is.
    // (A framed label indents its text by half an 'x' on each side.)
    const QFontMetrics metrics = laTexPath->fontMetrics();
    const bool tooLong = metrics.horizontalAdvance(name) + metrics.horizontalAdvance('x') >
                         laTexPath->contentsRect().width();
    laTexPath->setAlignment(Qt::AlignVCenter | (tooLong ? Qt::AlignRight : Qt::AlignLeft));
    SetSwatchColor(swatch);
    Updating = false;
}

void TTextureForm::TextureChanged() {
    if (Updating || !Texture) return;
    // Every number is converted before anything is written: a bad one
    // throws here and the texture stays as it was.
    Colors = static_cast<DWORD>(StrToInt(edColors->text()));
    Shades = static_cast<DWORD>(StrToInt(edShades->text()));
    Transparent = cbTransparent->isChecked();
    OriginX = StrToInt(edOriginX->text());
    OriginY = StrToInt(edOriginY->text());
    Scaled = cbScaled->isChecked();
    DecalWidth = static_cast<D3DVALUE>(StrToFloat(edWidth->text()));
    DecalHeight = static_cast<D3DVALUE>(StrToFloat(edHeight->text()));
    TransparentColor = D3DRMCreateColorRGB(ComponentOfBar(tbRed->value()),
                                           ComponentOfBar(tbGreen->value()),
                                           ComponentOfBar(tbBlue->value()));

    // Results are not checked: the redraw that follows shows what the
    // texture took.
    Texture->SetColors(Colors);
    Texture->SetShades(Shades);
    Texture->SetDecalTransparency(Transparent);
    Texture->SetDecalTransparentColor(TransparentColor);
    Texture->SetDecalOrigin(OriginX, OriginY);
    Texture->SetDecalScale(Scaled);
    Texture->SetDecalSize(DecalWidth, DecalHeight);
    // ApplyTexture ends with the main window's Update, which renders the
    // change and marks the document modified.
    ApplyTexture(Texture.Get());
}

void TTextureForm::ApplyTexture(IDirect3DRMTexture* texture) {
    if (!SelObject) return;
    if (IsFace(SelObject)) static_cast<IDirect3DRMFace*>(SelObject)->SetTexture(texture);
    else if (IsBuilder(SelObject)) static_cast<IDirect3DRMMeshBuilder*>(SelObject)->SetTexture(texture);
    else if (IsFrame(SelObject)) static_cast<IDirect3DRMFrame*>(SelObject)->SetTexture(texture);
    // From here the selection keeps the texture alive; the redraw below
    // hands the selection back and the texture is read from it again.
    if (texture) Texture = nullptr;
    UpdateDesignForm();
}

void TTextureForm::btnOpenClick() {
    if (!SelObject) return;
    TFileRequest request;
    request.title = "Open Texture";
    request.filter = "Texture files (*.ppm; *.bmp)|*.ppm; *.bmp";
    if (!Ui().OpenFile(request)) return;
    RefPtr<IDirect3DRM> rm;
    if (FAILED(Direct3DRMCreate(rm.Put())) || !rm) return;
    Texture = nullptr;
    if (FAILED(rm->LoadTexture(request.fileName.c_str(), Texture.Put()))) {
        Ui().MessageBox("Could't load texture", "Load error", TMsgButtons::Ok, TMsgIcon::Warning);
        Texture = nullptr;
    }
    rm = nullptr;
    // After a failed load this takes the selection's texture away.
    ApplyTexture(Texture.Get());
}

void TTextureForm::btnReloadClick() {
    if (!SelObject) return;
    RefPtr<IDirect3DRM> rm;
    if (FAILED(Direct3DRMCreate(rm.Put())) || !rm) return;
    Texture = nullptr;
    if (FAILED(rm->LoadTexture(laTexPath->text().toStdString().c_str(), Texture.Put()))) {
        Ui().MessageBox("Could't reload texture", "Load error", TMsgButtons::Ok, TMsgIcon::Warning);
        Texture = nullptr;
        // The selection keeps its old texture: show it again now rather
        // than at whatever redraw comes next.
        SetObject(SelObject);
        return;
    }
    rm = nullptr;
    // The dialog's values go into the fresh texture, which replaces the old
    // one on the selection.
    TextureChanged();
}

void TTextureForm::btnRemoveClick() { ApplyTexture(nullptr); }

void TTextureForm::ShapeMouseDown() {
    std::uint32_t rgb = SwatchColor();
    if (!Ui().ChooseColor(rgb)) return;
    SetSwatchColor(rgb);
    // The three bars take the new colour together and the texture is
    // written once, not once per bar.
    const int bytes[3] = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
    QSlider* bars[3] = {tbRed, tbGreen, tbBlue};
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker quiet(bars[i]);
        bars[i]->setValue(BarOfByte(bytes[i]));
    }
    TextureChanged();
}

void TTextureForm::FormActivate() { UpdateControls(); }

void TTextureForm::UpdateDesignForm() {
    if (designForm_) designForm_->Update();
}
