/*
 * Shows and edits the texture wrap of a selected face or mesh builder. SetObject takes the
 * selection and finds the object's TAppData record and the TWrap it holds. UpdateControls then
 * copies the wrap's thirteen numbers and its type into the controls through the Fields table,
 * which pairs each edit with a TWrap member. New makes a wrap, and when the object has no record
 * it also makes one, and applies it. Apply converts the edits into a copy, checks the copy with
 * WrapProblem, and only then writes it into the record and applies it.
 */
#include "forms/FrmWrap.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "error/Exceptions.h"
#include "error/ReportFailure.h"
#include "error/TUi.h"
#include "forms/FrmDesgn.h"
#include "forms/NumberText.h"
#include "scene/Clear.h"
#include "scene/Wraps.h"

namespace {

constexpr const char* kCaption = "Wrap Properties";

// The engine's own unit-length test, in the same float arithmetic, so that
// whatever passes here also passes when the wrap is applied.
bool UnitVector(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A length at or below 1e-20, or one that is NaN or infinite, fails. Otherwise the vector is
    // normalised in place, so (0,0,2) becomes (0,0,1).
    if (!(length > 1e-20f) || !std::isfinite(length)) return false;
    for (int i = 0; i < 3; ++i) v[i] /= length;
    return true;
}

}  // namespace

// A window kept in front of its owner. Not Qt::Tool: Qt keeps the owner's
// shortcuts live in a tool window, and the menu bar's Alt+O, Alt+T, ...
// would then compete with this dialog's mnemonics.
TWrapForm::TWrapForm(TDesignForm* owner)
    : QWidget(owner, Qt::Dialog), owner_(owner) {
    setObjectName("WrapForm");
    setWindowTitle(kCaption);
    setProperty("helpContext", kHelpContext);
    CreateLayout();
    // Every child gets the filter, so Escape and F1 reach FormKeyDown whichever control has focus.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    connect(btnNew, &QPushButton::clicked, this,
            [this] { TDesignForm::RunCommand([this] { btnNewClick(); }); });
    connect(btnReApply, &QPushButton::clicked, this,
            [this] { TDesignForm::RunCommand([this] { btnReApplyClick(); }); });
    // The controls stay disabled until SetObject receives a face or a builder.
    ShowNoSelection();
}

QGroupBox* TWrapForm::AddGroup(const char* name, const QString& caption,
                               std::initializer_list<std::pair<QLineEdit**, const char*>> edits) {
    auto* group = new QGroupBox(caption, this);
    group->setObjectName(name);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(6, 2, 6, 4);
    // Each pair gives the member to set to the new edit and that edit's object name.
    for (const auto& [edit, editName] : edits) {
        *edit = new QLineEdit(group);
        (*edit)->setObjectName(editName);
        (*edit)->setFixedWidth(60);
        row->addWidget(*edit);
    }
    // The stretch keeps the edits packed at the left of the group.
    row->addStretch();
    return group;
}

void TWrapForm::CreateLayout() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    gbWrapOrigin = AddGroup("gbWrapOrigin", "&Origin of the wrap:",
                            {{&edOX, "edOX"}, {&edOY, "edOY"}, {&edOZ, "edOZ"}});
    gbZaxis = AddGroup("gbZaxis", "&Z-axis:", {{&edZX, "edZX"}, {&edZY, "edZY"}, {&edZZ, "edZZ"}});
    gbYaxis = AddGroup("gbYaxis", "&Y-axis:", {{&edYX, "edYX"}, {&edYY, "edYY"}, {&edYZ, "edYZ"}});
    gbTexOrigin = AddGroup("gbTexOrigin", "Origin in the te&xture:", {{&edTX, "edTX"}, {&edTY, "edTY"}});
    gbScale = AddGroup("gbScale", "&Scale factors in the texture:", {{&edSX, "edSX"}, {&edSY, "edSY"}});
    for (QGroupBox* g : {gbWrapOrigin, gbZaxis, gbYaxis, gbTexOrigin, gbScale}) column->addWidget(g);

    paType = new QFrame(this);
    paType->setObjectName("paType");
    paType->setFrameShape(QFrame::StyledPanel);
    auto* typeRow = new QHBoxLayout(paType);
    typeRow->setContentsMargins(6, 4, 6, 4);
    laType = new QLabel("&Type:", paType);
    laType->setObjectName("laType");
    TypeCombo = new QComboBox(paType);
    TypeCombo->setObjectName("TypeCombo");
    // The item order matters. The wrap's type is used as the combo index and the index is stored
    // back as the type, so 0 is FLAT through 3 is CHROME, the range WrapProblem accepts.
    TypeCombo->addItems({"FLAT", "CYLINDER", "SPHERE", "CHROME"});
    laType->setBuddy(TypeCombo);
    typeRow->addWidget(laType);
    typeRow->addWidget(TypeCombo, 1);
    column->addWidget(paType);

    btnNew = new QPushButton("&New", this);
    btnNew->setObjectName("btnNew");
    btnReApply = new QPushButton("&Apply", this);
    btnReApply->setObjectName("btnReApply");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnNew, btnReApply}) {
        b->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    column->addStretch();
    resize(200, 265);
}

std::array<TWrapForm::Field, 13> TWrapForm::Fields() const {
    // This order is the order in which Apply converts the edits. The Z-axis edits map to dx..dz
    // and the Y-axis edits to ux..uz.
    return {{{edOX, &TWrap::ox}, {edOY, &TWrap::oy}, {edOZ, &TWrap::oz},
             {edZX, &TWrap::dx}, {edZY, &TWrap::dy}, {edZZ, &TWrap::dz},
             {edYX, &TWrap::ux}, {edYY, &TWrap::uy}, {edYZ, &TWrap::uz},
             {edTX, &TWrap::ou}, {edTY, &TWrap::ov},
             {edSX, &TWrap::su}, {edSY, &TWrap::sv}}};
}

QList<QWidget*> TWrapForm::Controls() const {
    QList<QWidget*> controls = {gbWrapOrigin, gbZaxis, gbYaxis, gbTexOrigin, gbScale,
                                paType,       laType,  TypeCombo, btnNew,    btnReApply};
    // The edits come after the groups, the type controls and the buttons.
    for (const Field& f : Fields()) controls << f.edit;
    return controls;
}

void TWrapForm::SetObject(IDirect3DRMObject* object) {
    SelObject = nullptr;
    Wrap = nullptr;
    // All three are cleared first, so an early return leaves no pointer from the previous
    // selection.
    appdata = nullptr;
    const std::string kind = ObjectClassName(object);
    if (kind != "Face" && kind != "Builder") {
        ShowNoSelection();
        return;
    }
    appdata = GetTAppData(object);
    // An object without a record, or whose record holds no wrap, leaves Wrap null. UpdateControls
    // then offers only New.
    if (appdata) Wrap = appdata->Wrap.get();
    setWindowTitle(kind == "Face" ? "Face Wrap" : "Builder Wrap");
    SelObject = object;
    UpdateControls();
}

void TWrapForm::ShowNoSelection() {
    setWindowTitle("Wrap: No Selection");
    EnableControls(false);
}

void TWrapForm::EnableControls(bool on) {
    for (QWidget* w : Controls()) w->setEnabled(on);
}

void TWrapForm::UpdateControls() {
    // While hidden nothing is filled; showing or activating the dialog fills it.
    if (!isVisible()) return;
    if (!Wrap) {
        EnableControls(false);
        // New is usable only when an object is selected.
        if (SelObject) btnNew->setEnabled(true);
        return;
    }
    Updating = true;
    EnableControls(true);
    // An existing wrap cannot be made again; btnNewClick also returns when Wrap is set.
    btnNew->setEnabled(false);
    // Runs after every rendered frame: an unchanged box keeps its cursor.
    for (const Field& f : Fields())
        if (const QString text = FixedText(Wrap->*f.member, 2); f.edit->text() != text) f.edit->setText(text);
    TypeCombo->setCurrentIndex(Wrap->type);
    Updating = false;
}

void TWrapForm::FormActivate() { UpdateControls(); }

void TWrapForm::FormKeyDown(int key) {
    if (key == Qt::Key_Escape) hide();
    else if (key == Qt::Key_F1 && owner_) owner_->ShowHelp(kHelpContext);
}

void TWrapForm::btnNewClick() {
    // Does nothing while the controls are being filled, when a wrap already exists, or when
    // nothing is selected.
    if (Updating || Wrap || !SelObject) return;
    auto wrap = std::make_unique<TWrap>();
    wrap->IObject = SelObject;
    if (!appdata) {
        auto record = std::make_unique<TAppData>();
        // The record's address becomes the object's app data. The unique_ptr still owns the
        // record, so if this call fails the record is freed on return.
        HRESULT hr = SelObject->SetAppData(reinterpret_cast<std::uintptr_t>(record.get()));
        if (FAILED(hr)) {
            ReportFailure("FrmWrap", 80, hr, "Wrap->IObject->SetAppData((DWORD)appdata)");
            return;
        }
        // From here the record belongs to the object's app data.
        appdata = record.release();
        hr = SelObject->AddDestroyCallback(AppDataDestroy, nullptr);
        if (FAILED(hr)) {
            // Without the callback nothing would free the record: take it back.
            SelObject->SetAppData(0);
            delete appdata;
            appdata = nullptr;
            ReportFailure("FrmWrap", 82, hr, "Wrap->IObject->AddDestroyCallback( AppDataDestroy, NULL)");
            return;
        }
    }
    wrap->Apply();
    // Wrap borrows the TWrap that the record owns from the next line on.
    Wrap = wrap.get();
    appdata->Wrap = std::move(wrap);
    if (owner_) owner_->Update();
}

void TWrapForm::btnReApplyClick() {
    if (Updating || !Wrap) return;
    TWrap typed;
    // The type is copied on its own line, and the combo's choice replaces it only after every
    // number has converted.
    typed.TakeValues(*Wrap);
    typed.type = Wrap->type;
    try {
        // The edits convert in Fields order. A bad one throws EConvertError, and the fields after
        // it keep the record's values.
        for (const Field& f : Fields()) typed.*f.member = static_cast<float>(StrToFloat(f.edit->text()));
    } catch (const EConvertError&) {
        // The values converted before the bad one stay, unless they would
        // leave the record with values no wrap can be made from.
        if (WrapProblem(typed).empty()) Wrap->TakeValues(typed);
        if (owner_) owner_->Update();
        // The conversion error is rethrown so that the caller reports it.
        throw;
    }
    typed.type = TypeCombo->currentIndex();
    const std::string problem = WrapProblem(typed);
    if (!problem.empty()) {
        // Nothing is written when there is a problem. For example, a Z-axis of 0, 0, 0 shows "The
        // Z-axis must not be zero."
        Ui().MessageBox(problem, kCaption, TMsgButtons::Ok, TMsgIcon::Error);
        if (owner_) owner_->Update();
        return;
    }
    Wrap->TakeValues(typed);
    Wrap->Apply();
    if (owner_) owner_->Update();
}

std::string TWrapForm::WrapProblem(const TWrap& w) {
    // The type must be an index from 0 up to D3DRMWRAP_CHROME.
    if (w.type < 0 || w.type > static_cast<int>(D3DRMWRAP_CHROME))
        return "Choose the type of the wrap: FLAT, CYLINDER, SPHERE or CHROME.";
    // All thirteen numbers must be finite.
    for (float v : {w.ox, w.oy, w.oz, w.dx, w.dy, w.dz, w.ux, w.uy, w.uz, w.ou, w.ov, w.su, w.sv})
        if (!std::isfinite(v)) return "Every value of the wrap must be a finite number.";
    float z[3] = {w.dx, w.dy, w.dz};
    if (!UnitVector(z)) return "The Z-axis must not be zero.";
    float up[3] = {w.ux, w.uy, w.uz};
    if (!UnitVector(up)) return "The Y-axis must not be zero.";
    // The x-axis is up x z: it needs a length in the engine's own float
    // arithmetic, and the two axes must also be well clear of parallel.
    float x[3] = {w.uy * z[2] - w.uz * z[1], w.uz * z[0] - w.ux * z[2], w.ux * z[1] - w.uy * z[0]};
    const double sx = double(up[1]) * z[2] - double(up[2]) * z[1];
    const double sy = double(up[2]) * z[0] - double(up[0]) * z[2];
    const double sz = double(up[0]) * z[1] - double(up[1]) * z[0];
    // This is the sine of the angle between the two unit axes. For up (0,1,0) and z (0,0,1) the
    // cross product is (1,0,0) and the sine is 1. Axes that point the same way give 0 and are
    // rejected, as is any angle below about 1e-6 radians.
    const double sine = std::sqrt(sx * sx + sy * sy + sz * sz);
    if (!UnitVector(x) || sine < 1e-6) return "The Y-axis must not be parallel to the Z-axis.";
    return {};
}

bool TWrapForm::event(QEvent* e) {
    // Each activation of the window fills the controls again.
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(e);
}

bool TWrapForm::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Escape and F1 are consumed at whichever child has them; other keys go on as usual.
        if (key == Qt::Key_Escape || key == Qt::Key_F1) {
            FormKeyDown(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TWrapForm::keyPressEvent(QKeyEvent* e) {
    // This covers key presses that reach the form itself rather than one of its children.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_F1) FormKeyDown(e->key());
    else QWidget::keyPressEvent(e);
}

void TWrapForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!placed_) {
        placed_ = true;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect box = frameGeometry();
            // The dialog's frame is centred on the primary screen's available area the first time
            // it shows. Later showings keep the position the user left it at.
            box.moveCenter(screen->availableGeometry().center());
            move(box.topLeft());
        }
    }
    // Placement comes after the base showEvent, and the fill comes last, once the dialog counts as
    // visible.
    FormActivate();
}
