// The texture dialog's controls, its placement and its keys.
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "forms/FrmDesgn.h"
#include "forms/FrmTexture.h"
#include "forms/FrmTextureValues.h"

namespace {

// Returns the pointer it was given, so a control can be created, named and stored in one
// expression.
template <class Control>
Control* Named(Control* control, const char* name) {
    control->setObjectName(name);
    return control;
}

QLineEdit* NewEdit(QWidget* parent, const char* name) {
    auto* edit = Named(new QLineEdit(parent), name);
    // The fixed width fits the text "-0000.000" in the edit's font, plus 12 pixels for the frame
    // and margins.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance("-0000.000") + 12);
    return edit;
}

// A caption whose mnemonic focuses `buddy`.
QLabel* Caption(QWidget* parent, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// A check box with its caption left of the box.
QCheckBox* LeftCheckBox(QWidget* parent, const char* name, const QString& text) {
    auto* box = Named(new QCheckBox(text, parent), name);
    box->setLayoutDirection(Qt::RightToLeft);
    return box;
}

QSlider* NewBar(QWidget* parent, const char* name) {
    auto* bar = Named(new QSlider(Qt::Horizontal, parent), name);
    // The range 0..kBarMax is the one the texture_values mappings use, so a position converts with
    // ComponentOfBar and back with BarOfComponent.
    bar->setRange(0, texture_values::kBarMax);
    // A page step of 5 positions is 5 / 200 = 0.025 of a colour component.
    bar->setPageStep(5);
    bar->setTickPosition(QSlider::NoTicks);
    return bar;
}

QPushButton* NewButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = Named(new QPushButton(text, parent), name);
    button->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
    // Turning autoDefault off keeps the button from becoming a default button that Return would
    // press.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

void TTextureForm::CreateLayout() {
    edColors = NewEdit(this, "edColors");
    edShades = NewEdit(this, "edShades");
    cbScaled = LeftCheckBox(this, "cbScaled", "&Scaled:");
    cbTransparent = LeftCheckBox(this, "cbTransparent", "&Transparent:");
    auto* counts = new QGridLayout;
    counts->addWidget(Caption(this, "&Colors:", edColors), 0, 0);
    counts->addWidget(edColors, 0, 1);
    counts->addWidget(Caption(this, "S&hades:", edShades), 0, 2);
    counts->addWidget(edShades, 0, 3);
    // Each check box spans two columns, below a caption-and-edit pair.
    counts->addWidget(cbScaled, 1, 0, 1, 2);
    counts->addWidget(cbTransparent, 1, 2, 1, 2);

    gbOrigin = Named(new QGroupBox("Decal &Origin:", this), "gbOrigin");
    edOriginX = NewEdit(gbOrigin, "edOriginX");
    edOriginY = NewEdit(gbOrigin, "edOriginY");
    // Giving the group box to the layout's constructor installs the layout on that box.
    auto* origin = new QGridLayout(gbOrigin);
    origin->addWidget(Caption(gbOrigin, "&X:", edOriginX), 0, 0);
    origin->addWidget(edOriginX, 0, 1);
    origin->addWidget(Caption(gbOrigin, "&Y:", edOriginY), 1, 0);
    origin->addWidget(edOriginY, 1, 1);

    gbSize = Named(new QGroupBox("Decal Si&ze:", this), "gbSize");
    edWidth = NewEdit(gbSize, "edWidth");
    edHeight = NewEdit(gbSize, "edHeight");
    auto* size = new QGridLayout(gbSize);
    size->addWidget(Caption(gbSize, "&Width:", edWidth), 0, 0);
    size->addWidget(edWidth, 0, 1);
    size->addWidget(Caption(gbSize, "&Height:", edHeight), 1, 0);
    size->addWidget(edHeight, 1, 1);
    auto* decal = new QHBoxLayout;
    decal->addWidget(gbOrigin);
    decal->addWidget(gbSize);

    gbTransparentColor = Named(new QGroupBox("Transpar&ent Color:", this), "gbTransparentColor");
    tbRed = NewBar(gbTransparentColor, "tbRed");
    tbGreen = NewBar(gbTransparentColor, "tbGreen");
    tbBlue = NewBar(gbTransparentColor, "tbBlue");
    // The placeholder text stays until UpdateControls writes the component with three decimals.
    laR = Named(new QLabel("0000", gbTransparentColor), "laR");
    laG = Named(new QLabel("0000", gbTransparentColor), "laG");
    laB = Named(new QLabel("0000", gbTransparentColor), "laB");
    Shape = Named(new QFrame(gbTransparentColor), "Shape");
    Shape->setFrameShape(QFrame::Box);
    Shape->setFixedSize(32, 48);
    // With auto-fill the frame paints its palette's Window colour, which SetSwatchColor sets and
    // SwatchColor reads back.
    Shape->setAutoFillBackground(true);
    // The frame has no click signal of its own; its mouse press is caught in eventFilter.
    Shape->setCursor(Qt::PointingHandCursor);
    auto* colour = new QGridLayout(gbTransparentColor);
    const struct {
        const char* caption;
        QSlider* bar;
        QLabel* value;
    } rows[] = {{"&Red:", tbRed, laR}, {"&Green:", tbGreen, laG}, {"&Blue:", tbBlue, laB}};
    for (int i = 0; i < 3; ++i) {
        colour->addWidget(Caption(gbTransparentColor, rows[i].caption, rows[i].bar), i, 0);
        colour->addWidget(rows[i].bar, i, 1);
        colour->addWidget(rows[i].value, i, 2);
    }
    // The swatch takes the fourth column across all three colour rows.
    colour->addWidget(Shape, 0, 3, 3, 1, Qt::AlignCenter);

    laTexPath = Named(new QLabel(this), "laTexPath");
    laTexPath->setFrameShape(QFrame::Panel);
    laTexPath->setFrameShadow(QFrame::Sunken);
    laTexPath->setAutoFillBackground(true);
    laTexPath->setBackgroundRole(QPalette::Light);
    // A long path does not widen the dialog; the tooltip holds the whole text.
    laTexPath->setMinimumWidth(1);
    // With an Ignored horizontal policy the layout may give the label any width, so a long path is
    // clipped instead of widening the dialog. UpdateControls right-aligns a path that does not
    // fit.
    laTexPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    btnOpen = NewButton(this, "btnOpen", "&Open");
    btnReload = NewButton(this, "btnReload", "&Reload");
    btnRemove = NewButton(this, "btnRemove", "Re&move");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnOpen, btnReload, btnRemove}) buttons->addWidget(b);

    auto* form = new QVBoxLayout(this);
    form->addLayout(counts);
    form->addLayout(decal);
    form->addWidget(gbTransparentColor);
    form->addWidget(laTexPath);
    form->addLayout(buttons);
    // The dialog is held at its layout's size hint: the user cannot resize it, and it follows its
    // content.
    form->setSizeConstraint(QLayout::SetFixedSize);
}

std::uint32_t TTextureForm::SwatchColor() const {
    // rgb() carries alpha in the top byte. Masking it off leaves 0x00RRGGBB, so 0xFF102030 becomes
    // 0x102030.
    return Shape->palette().color(QPalette::Window).rgb() & 0xFFFFFFu;
}

void TTextureForm::SetSwatchColor(std::uint32_t rgb) {
    QPalette palette = Shape->palette();
    // fromRgb ignores the alpha byte, so the swatch is always opaque.
    palette.setColor(QPalette::Window, QColor::fromRgb(rgb));
    Shape->setPalette(palette);
}

void TTextureForm::showEvent(QShowEvent* event) {
    // Centred over the main window the first time it shows; after that
    // where the user left it.
    if (!placed_) {
        placed_ = true;
        // The size is settled from the layout first, so size() below is the one the dialog will
        // show with.
        adjustSize();
        if (QWidget* owner = parentWidget()) {
            QRect box(QPoint(0, 0), size());
            // The dialog is centred on its parent widget, which is the given parent, else the
            // design form.
            box.moveCenter(owner->geometry().center());
            move(box.topLeft());
        }
    }
    QWidget::showEvent(event);
    // By now the widget counts as visible, so UpdateControls does not stop at its isVisible check.
    FormActivate();
}

void TTextureForm::changeEvent(QEvent* event) {
    // Each time the dialog becomes the active window, its controls are filled again from the
    // texture.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
    QWidget::changeEvent(event);
}

bool TTextureForm::eventFilter(QObject* watched, QEvent* event) {
    // The swatch's press is consumed even when the swatch is disabled, so it never goes further.
    // An enabled swatch runs ShapeMouseDown through RunCommand, like the handlers connected in
    // ConnectHandlers.
    if (watched == Shape && event->type() == QEvent::MouseButtonPress) {
        if (Shape->isEnabled()) TDesignForm::RunCommand([this] { ShapeMouseDown(); });
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only Escape and F1 with no modifiers are taken, so Shift+Escape, for example, passes on
        // to the control.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // The dialog is only hidden, so its state and position remain for the next showing.
            hide();
            return true;
        }
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && designForm_) {
            designForm_->ShowHelp(kHelpContext);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
