// The setup dialog's four pages and its buttons.
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "forms/FrmSetup.h"

namespace {

// Makes a widget with no parent and names it; it is reparented once its layout is installed on a
// widget, and that widget then owns and deletes it.
template <class W, class... Args>
W* Named(const char* name, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)...);
    w->setObjectName(name);
    return w;
}

// Starts at "0" and is at least five digits wide, so the layout does not shift as the counts
// change.
QLabel* Value(const char* name) {
    auto* l = Named<QLabel>(name, "0");
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance("00000"));
    return l;
}

// Rows are added in the given order, and that order is the row index the handlers read.
QComboBox* DropDown(const char* name, const QStringList& rows) {
    auto* c = Named<QComboBox>(name);
    c->addItems(rows);
    return c;
}

// A caption whose accelerator focuses buddy.
QLabel* Caption(const QString& text, QWidget* buddy) {
    // The & in text marks the accelerator, whose key moves focus to buddy.
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
}

QLineEdit* NumberEdit(const char* name) {
    auto* e = Named<QLineEdit>(name);
    // Wide enough for a signed value with five digits and two decimals.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance("-00000.00"));
    return e;
}

}  // namespace

// The four pages are built first and then added in this order, which is their tab order;
// FindDevice finds the device page's tab through indexOf.
void TSetupForm::CreateLayout() {
    PageControl = Named<QTabWidget>("PageControl");
    tsRMDevice = CreateDevicePage();
    tsRMViewports = CreateViewportPage();
    tsRenderState = CreateRenderStatePage();
    tsDrivers = CreateDriversPage();
    PageControl->addTab(tsRMDevice, "RM Device");
    PageControl->addTab(tsRMViewports, "RM Viewports");
    PageControl->addTab(tsRenderState, "Render State");
    PageControl->addTab(tsDrivers, "Drivers");

    btnCancel = Named<QPushButton>("btnCancel", "&Cancel");
    btnSave = Named<QPushButton>("btnSave", "&Save");
    btnOk = Named<QPushButton>("btnOk", "&OK");
    auto* buttons = new QHBoxLayout;
    // The stretch pushes the three buttons to the right edge.
    buttons->addStretch();
    for (QPushButton* b : {btnCancel, btnSave, btnOk}) {
        // Enter in the edits and lists belongs to them, not to a button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // Installing the layout on the dialog gives every widget built above its parent.
    auto* main = new QVBoxLayout(this);
    // Stretch 1 gives the pages all spare height, while the button row keeps its own.
    main->addWidget(PageControl, 1);
    main->addLayout(buttons);
}

QWidget* TSetupForm::CreateDevicePage() {
    auto* page = Named<QWidget>("tsRMDevice");
    laBufs = Value("laBufs");
    laTrigs = Value("laTrigs");
    laWidth = Value("laWidth");
    laHeight = Value("laHeight");
    laVports = Value("laVports");
    auto* counts = new QGridLayout;
    counts->addWidget(new QLabel("Buffer Count:"), 0, 0);
    counts->addWidget(laBufs, 0, 1);
    counts->addWidget(new QLabel("Width:"), 0, 2);
    counts->addWidget(laWidth, 0, 3);
    counts->addWidget(new QLabel("Triangles Drawn:"), 1, 0);
    counts->addWidget(laTrigs, 1, 1);
    counts->addWidget(new QLabel("Height:"), 1, 2);
    counts->addWidget(laHeight, 1, 3);
    counts->addWidget(new QLabel("Viewports:"), 2, 0);
    counts->addWidget(laVports, 2, 1);
    // The empty fifth column takes the spare width, keeping the four used columns packed to the
    // left.
    counts->setColumnStretch(4, 1);

    cbCull = Named<QCheckBox>("cbCull", "Cull");
    cbHide = Named<QCheckBox>("cbHide", "Hiddenline");
    rbMono = Named<QRadioButton>("rbMono", "Mono");
    rbRGB = Named<QRadioButton>("rbRGB", "RGB");
    // These four only show the device's state: ShowDevice sets them, and being disabled they
    // cannot be changed by the user.
    for (QWidget* w : std::initializer_list<QWidget*>{cbCull, cbHide, rbMono, rbRGB}) w->setEnabled(false);
    auto* colour = new QWidget;  // keeps the two radio buttons a group of their own
    auto* colourRow = new QHBoxLayout(colour);
    // No margins, so the radio buttons line up with the checkboxes in the grid.
    colourRow->setContentsMargins(0, 0, 0, 0);
    colourRow->addWidget(rbMono);
    colourRow->addWidget(rbRGB);
    auto* flags = new QGridLayout;
    flags->addWidget(new QLabel("Wireframe Options:"), 0, 0);
    flags->addWidget(cbCull, 0, 1);
    flags->addWidget(cbHide, 0, 2);
    flags->addWidget(new QLabel("Color Model:"), 1, 0);
    flags->addWidget(colour, 1, 1, 1, 2);
    flags->setColumnStretch(3, 1);

    cbDither = Named<QCheckBox>("cbDither", "&Dither:");
    cbDither->setLayoutDirection(Qt::RightToLeft);  // the box after its caption
    laShd = Value("laShd");
    udShadesUp = Named<QToolButton>("udShadesUp");
    udShadesUp->setArrowType(Qt::UpArrow);
    udShadesDown = Named<QToolButton>("udShadesDown");
    udShadesDown->setArrowType(Qt::DownArrow);
    // Two 12-pixel buttons with no spacing between them stack to 24 pixels beside the shades
    // count.
    for (QToolButton* b : {udShadesUp, udShadesDown}) b->setFixedSize(18, 12);
    auto* updown = new QVBoxLayout;
    updown->setSpacing(0);
    updown->addWidget(udShadesUp);
    updown->addWidget(udShadesDown);
    auto* shades = new QHBoxLayout;
    shades->addWidget(cbDither);
    shades->addSpacing(16);
    shades->addWidget(new QLabel("Shades:"));
    shades->addWidget(laShd);
    shades->addLayout(updown);
    shades->addStretch();

    // Rows must stay in the order of kShadeParts, kLightParts and kFillParts in the device page
    // code, with UNKNOWN last, past the end of each table; SelectPart finds that row by its text.
    ShadeCombo = DropDown("ShadeCombo", {"FLAT", "GOURAUD", "PHONG", "UNKNOWN"});
    LightCombo = DropDown("LightCombo", {"OFF", "ON", "UNKNOWN"});
    FillCombo = DropDown("FillCombo", {"POINTS", "WIREFRAME", "SOLID", "UNKNOWN"});
    // Rows follow kPresets, and for TextureCombo the row index is the texture quality value
    // itself, so inserting a row would shift every setting.
    QualityCombo = DropDown("QualityCombo", {"WIREFRAME", "UNLITFLAT", "FLAT", "GOURAUD", "PHONG", "UNKNOWN"});
    TextureCombo = DropDown("TextureCombo", {"NEAREST", "LINEAR", "MIPNEAREST", "MIPLINEAR",
                                             "LINEARMIPNEAREST", "LINEARMIPLINEAR", "UNKNOWN"});
    auto* modes = new QGridLayout;
    modes->addWidget(Caption("S&hade Mode:", ShadeCombo), 0, 0);
    modes->addWidget(ShadeCombo, 0, 1);
    modes->addWidget(Caption("&Light Mode:", LightCombo), 0, 2);
    modes->addWidget(LightCombo, 0, 3);
    modes->addWidget(Caption("&Fill Mode:", FillCombo), 1, 0);
    modes->addWidget(FillCombo, 1, 1);
    modes->addWidget(Caption("&Quality:", QualityCombo), 1, 2);
    modes->addWidget(QualityCombo, 1, 3);
    modes->addWidget(Caption("Te&xture:", TextureCombo), 2, 0);
    modes->addWidget(TextureCombo, 2, 1, 1, 3);

    auto* v = new QVBoxLayout(page);
    v->addLayout(counts);
    v->addLayout(flags);
    v->addLayout(shades);
    v->addLayout(modes);
    v->addStretch();
    return page;
}

QWidget* TSetupForm::CreateViewportPage() {
    auto* page = Named<QWidget>("tsRMViewports");
    lbVports = Named<QListWidget>("lbVports");
    // About four text lines tall plus 8 pixels.
    lbVports->setMaximumHeight(lbVports->fontMetrics().height() * 4 + 8);
    laXOffset = Value("laXOffset");
    laYOffset = Value("laYOffset");
    laVWidth = Value("laVWidth");
    laVHeight = Value("laVHeight");
    auto* place = new QGridLayout;
    place->addWidget(new QLabel("Offset x:"), 0, 0);
    place->addWidget(laXOffset, 0, 1);
    place->addWidget(new QLabel("Offset y:"), 1, 0);
    place->addWidget(laYOffset, 1, 1);
    place->addWidget(new QLabel("Width:"), 2, 0);
    place->addWidget(laVWidth, 2, 1);
    place->addWidget(new QLabel("Height:"), 3, 0);
    place->addWidget(laVHeight, 3, 1);
    auto* list = new QVBoxLayout;
    list->addWidget(Caption("Vi&ewport:", lbVports));
    list->addWidget(lbVports);
    auto* top = new QHBoxLayout;
    top->addLayout(list, 1);
    top->addLayout(place);

    // The group box makes the two radio buttons exclusive of each other only, apart from other
    // radio buttons on the page.
    auto* projection = Named<QGroupBox>("gbProjection", "Projection:");
    rbPerspective = Named<QRadioButton>("rbPerspective", "&Perspective");
    rbOrthographic = Named<QRadioButton>("rbOrthographic", "Ort&hographic");
    auto* pv = new QVBoxLayout(projection);
    pv->addWidget(rbPerspective);
    pv->addWidget(rbOrthographic);
    // Right to left puts the box after its caption, as with cbDither.
    cbScale = Named<QCheckBox>("cbScale", "&Uniform Scaling:");
    cbScale->setLayoutDirection(Qt::RightToLeft);
    edBack = NumberEdit("edBack");
    edFront = NumberEdit("edFront");
    edField = NumberEdit("edField");
    auto* clip = new QGridLayout;
    clip->addWidget(cbScale, 0, 0, 1, 2);
    clip->addWidget(Caption("&Back:", edBack), 1, 0);
    clip->addWidget(edBack, 1, 1);
    clip->addWidget(Caption("&Front:", edFront), 2, 0);
    clip->addWidget(edFront, 2, 1);
    clip->addWidget(Caption("F&ield:", edField), 3, 0);
    clip->addWidget(edField, 3, 1);

    auto* plane = Named<QGroupBox>("gbPlane", "Plane:");
    edLeft = NumberEdit("edLeft");
    edRight = NumberEdit("edRight");
    edBottom = NumberEdit("edBottom");
    edTop = NumberEdit("edTop");
    auto* pg = new QGridLayout(plane);
    pg->addWidget(Caption("&Left:", edLeft), 0, 0);
    pg->addWidget(edLeft, 0, 1);
    pg->addWidget(Caption("&Right:", edRight), 1, 0);
    pg->addWidget(edRight, 1, 1);
    pg->addWidget(Caption("Botto&m:", edBottom), 2, 0);
    pg->addWidget(edBottom, 2, 1);
    pg->addWidget(Caption("&Top:", edTop), 3, 0);
    pg->addWidget(edTop, 3, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(projection);
    left->addLayout(clip);
    left->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(left);
    bottom->addWidget(plane);
    auto* v = new QVBoxLayout(page);
    v->addLayout(top);
    // The projection and plane groups take the spare height.
    v->addLayout(bottom, 1);
    return page;
}

QWidget* TSetupForm::CreateRenderStatePage() {
    auto* page = Named<QWidget>("tsRenderState");
    RSTypeCombo = Named<QComboBox>("RSTypeCombo");
    RSValCombo = Named<QComboBox>("RSValCombo");
    btnAdd = Named<QPushButton>("btnAdd", "&Add");
    btnDelete = Named<QPushButton>("btnDelete", "&Delete");
    btnExec = Named<QPushButton>("btnExec", "&Execute");
    lbRS = Named<QListWidget>("lbRS");
    auto* combos = new QHBoxLayout;
    // The type combo gets three parts of the width to the value combo's two.
    combos->addWidget(RSTypeCombo, 3);
    combos->addWidget(RSValCombo, 2);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnAdd, btnDelete, btnExec}) {
        // As with the dialog buttons, Enter does not press these.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* v = new QVBoxLayout(page);
    v->addLayout(combos);
    v->addLayout(buttons);
    v->addWidget(lbRS, 1);
    return page;
}

QWidget* TSetupForm::CreateDriversPage() {
    auto* page = Named<QWidget>("tsDrivers");
    lbDrivers = Named<QListWidget>("lbDrivers");
    // Fixed at three text lines plus 10 pixels, leaving the rest of the page to the memo.
    lbDrivers->setFixedHeight(lbDrivers->fontMetrics().height() * 3 + 10);
    DriversMemo = Named<QPlainTextEdit>("DriversMemo");
    DriversMemo->setReadOnly(true);
    DriversMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    DriversMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The memo is painted in the button colour, Base included, so the read-only text sits on the
    // panel colour rather than an edit's background.
    DriversMemo->setBackgroundRole(QPalette::Button);
    QPalette p = DriversMemo->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    DriversMemo->setPalette(p);
    // A tab stop is as wide as eight spaces.
    DriversMemo->setTabStopDistance(DriversMemo->fontMetrics().horizontalAdvance("    ") * 2);
    auto* v = new QVBoxLayout(page);
    v->addWidget(lbDrivers);
    v->addWidget(DriversMemo, 1);
    return page;
}
