/*
 * Builds the save-options dialog in code, wires All, OK and Cancel, and keeps the confirmed choice
 * in SavedFormat and SavedOptions. The constructor checks Text and every option box, runs AllClick
 * to lock the data boxes, and only then records the first confirmed choice, so a Cancel before any
 * OK returns to that start state. Format and Options read the controls, while SetFormat and
 * SetOptions write them and then read them back into the saved fields. F1 opens a help window that
 * the dialog owns, and each show centres the dialog on a screen.
 */
#include "forms/FrmSave.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <iterator>

#include "forms/HelpWindow.h"

namespace {
// The four flags that All stands for. Templates is left out, so SetOptions checks All whenever
// these four are set, whatever the template bit is.
constexpr DWORD kDataFlags = D3DRMXOFSAVE_NORMALS | D3DRMXOFSAVE_TEXTURECOORDINATES |
                             D3DRMXOFSAVE_MATERIALS | D3DRMXOFSAVE_TEXTURENAMES;

// Creates a captioned control under the given Qt parent, which then owns it, and gives it an
// object name.
template <class Button>
Button* NewButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new Button(caption, parent);
    b->setObjectName(name);
    return b;
}
}  // namespace

TSaveForm::TSaveForm(QWidget* parent) : QDialog(parent) {
    setObjectName("SaveForm");
    setWindowTitle("X-Save Options");
    setProperty("helpContext", kHelpContext);
    setModal(true);
    CreateLayout();

    Text->setChecked(true);
    // Compressed starts disabled, so neither a click nor SetFormat can check it.
    Compressed->setEnabled(false);
    for (QCheckBox* box : {All, Normals, Materials, TextureCoordinates, TextureNames, Templates})
        box->setChecked(true);
    // Called directly because the toggled connection is made only on the next line. With All
    // checked, this locks the four data boxes.
    AllClick();
    connect(All, &QCheckBox::toggled, this, [this] { AllClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    // Read after the boxes are set, so the first confirmed choice is Text with all five flags.
    SavedFormat = Format();
    SavedOptions = Options();
}

void TSaveForm::CreateLayout() {
    FormatGroup = NewButton<QGroupBox>(this, "FormatGroup", "X File Format");
    Binary = NewButton<QRadioButton>(FormatGroup, "Binary", "&Binary");
    Text = NewButton<QRadioButton>(FormatGroup, "Text", "&Text");
    Compressed = NewButton<QRadioButton>(FormatGroup, "Compressed", "&Compressed");
    auto* formats = new QVBoxLayout(FormatGroup);
    // The three buttons share FormatGroup as parent, so Qt's auto-exclusivity keeps at most one of
    // them checked.
    for (QRadioButton* b : {Binary, Text, Compressed}) formats->addWidget(b);
    formats->addStretch();

    OptionsGroup = NewButton<QGroupBox>(this, "OptionsGroup", "Options");
    All = NewButton<QCheckBox>(OptionsGroup, "All", "&All");
    Normals = NewButton<QCheckBox>(OptionsGroup, "Normals", "&Normals");
    Materials = NewButton<QCheckBox>(OptionsGroup, "Materials", "&Materials");
    TextureCoordinates =
        NewButton<QCheckBox>(OptionsGroup, "TextureCoordinates", "Te&xture coordinates");
    TextureNames = NewButton<QCheckBox>(OptionsGroup, "TextureNames", "Text&ure names");
    Templates = NewButton<QCheckBox>(OptionsGroup, "Templates", "Tem&plates");
    auto* options = new QVBoxLayout(OptionsGroup);
    for (QCheckBox* b : {All, Normals, Materials, TextureCoordinates, TextureNames, Templates})
        options->addWidget(b);

    btnOk = NewButton<QPushButton>(this, "btnOk", "OK");
    btnOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    btnOk->setDefault(true);
    btnCancel = NewButton<QPushButton>(this, "btnCancel", "Cancel");
    btnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* groups = new QHBoxLayout;
    groups->addWidget(FormatGroup);
    groups->addWidget(OptionsGroup);
    auto* form = new QVBoxLayout(this);
    form->addLayout(groups);
    form->addLayout(buttons);
    // The dialog takes the size its captions need and cannot be resized.
    form->setSizeConstraint(QLayout::SetFixedSize);

    QWidget* order[] = {Binary, Text, Compressed, All, Normals, Materials,
                        TextureCoordinates, TextureNames, Templates, btnOk, btnCancel};
    // Links consecutive pairs: i = 1 links Binary to Text, and i = 10 links btnOk to btnCancel, so
    // Tab walks the list in this order.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

D3DRMXOFFORMAT TSaveForm::Format() const {
    if (Binary->isChecked()) return D3DRMXOF_BINARY;
    if (Text->isChecked()) return D3DRMXOF_TEXT;
    if (Compressed->isChecked()) return D3DRMXOF_COMPRESSED;
    return D3DRMXOF_BINARY;
}

void TSaveForm::SetFormat(D3DRMXOFFORMAT format) {
    switch (format) {
    case D3DRMXOF_BINARY: Binary->setChecked(true); break;
    case D3DRMXOF_TEXT: Text->setChecked(true); break;
    case D3DRMXOF_COMPRESSED:
        if (Compressed->isEnabled()) Compressed->setChecked(true);
        break;
    default: break;
    }
    SavedFormat = Format();
}

D3DRMSAVEOPTIONS TSaveForm::Options() const {
    D3DRMSAVEOPTIONS options = 0;
    if (Normals->isChecked()) options |= D3DRMXOFSAVE_NORMALS;
    if (TextureCoordinates->isChecked()) options |= D3DRMXOFSAVE_TEXTURECOORDINATES;
    if (Materials->isChecked()) options |= D3DRMXOFSAVE_MATERIALS;
    if (TextureNames->isChecked()) options |= D3DRMXOFSAVE_TEXTURENAMES;
    if (Templates->isChecked()) options |= D3DRMXOFSAVE_TEMPLATES;
    return options;
}

void TSaveForm::SetOptions(D3DRMSAVEOPTIONS options) {
    // Toggling All runs AllClick, which locks or unlocks the data boxes.
    All->setChecked((options & kDataFlags) == kDataFlags);
    // When All was just checked, the four flags are all set and these lines keep the locked boxes
    // checked. Otherwise each box follows its own flag: options NORMALS|TEMPLATES leaves All,
    // Materials, TextureCoordinates and TextureNames unchecked.
    Normals->setChecked((options & D3DRMXOFSAVE_NORMALS) != 0);
    TextureCoordinates->setChecked((options & D3DRMXOFSAVE_TEXTURECOORDINATES) != 0);
    Materials->setChecked((options & D3DRMXOFSAVE_MATERIALS) != 0);
    TextureNames->setChecked((options & D3DRMXOFSAVE_TEXTURENAMES) != 0);
    Templates->setChecked((options & D3DRMXOFSAVE_TEMPLATES) != 0);
    SavedOptions = Options();
}

void TSaveForm::AllClick() {
    const bool all = All->isChecked();
    for (QCheckBox* box : {Normals, Materials, TextureCoordinates, TextureNames}) {
        // Unchecking All leaves each box as it is, so the states from before the lock are not
        // brought back.
        if (all) box->setChecked(true);
        box->setEnabled(!all);
    }
}

void TSaveForm::btnOkClick() {
    SavedFormat = Format();
    SavedOptions = Options();
    done(QDialog::Accepted);
}

void TSaveForm::btnCancelClick() {
    // Restores the controls first, so the next show starts from the confirmed choice. SetFormat
    // and SetOptions rewrite the saved fields with the same values.
    SetFormat(SavedFormat);
    SetOptions(SavedOptions);
    done(QDialog::Rejected);
}

// Escape and every other reject path go through Cancel, so they restore the confirmed choice.
void TSaveForm::reject() { btnCancelClick(); }

void TSaveForm::closeEvent(QCloseEvent* event) {
    // Closing the window ends the save as Cancel does, but what the boxes
    // show now is shown again next time.
    if (isVisible()) done(QDialog::Rejected);
    event->accept();
}

void TSaveForm::keyPressEvent(QKeyEvent* event) {
    // Only a plain F1 is taken. The help window is created on first use as the dialog's child and
    // then reused.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        if (!help_) help_ = new HelpWindow(this);
        help_->ShowContext(kHelpContext);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSaveForm::setVisible(bool visible) {
    if (visible) {
        // The native window settles the dialog's final size; centre after it.
        if (!testAttribute(Qt::WA_WState_Created)) create();
        CentreOnScreen();
    }
    QDialog::setVisible(visible);
}

void TSaveForm::CentreOnScreen() {
    // Prefers the parent's screen, so the dialog appears over the main window. With no screen at
    // all, the dialog stays where it is.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen) return;
    // Activating the layout applies the fixed-size constraint now, so the size read next is final.
    if (layout()) layout()->activate();
    // The frame is known only where the window system told it; before the
    // first show the client size stands in for it.
    const QSize frame = frameGeometry().size();
    // Example: an available area of 1920x1040 at the origin has its centre at (959,519); a 300x200
    // frame then moves to (809,419).
    move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
}
