// The main window's construction: layout, menus, the view and the start-up
// scene.
#include "forms/FrmDesgn.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "d3dvcs/TD3dView.h"
#include "error/Exceptions.h"
#include "error/TUi.h"
#include "forms/FrmMaterial.h"
#include "forms/FrmSave.h"
#include "forms/FrmTexture.h"
#include "forms/FrmWrap.h"
#include "forms/FrmSetup.h"
#include "forms/HelpWindow.h"
#include "forms/TSelectionDrawer.h"
#include "forms/PanelLayout.h"
#include "forms/TStatusBar.h"
#include "forms/TTreeNode.h"
#include "forms/TTreeView.h"
#include "scene/Clear.h"
#include "xfile/SceneReader.h"

namespace {
// Dynamic property that holds a help context number on widgets, menus and actions.
// CurrentHelpContext and the F1 handling in eventFilter read it.
const char* kHelpContext = "helpContext";
// Set on menu items that are connected to a command.
const char* kHasCommand = "hasCommand";
}

// True only for actions that AddCommand created with a handler. A null action gives false.
bool TDesignForm::HasCommand(const QAction* action) {
    return action && action->property(kHasCommand).toBool();
}

// The order of steps matters. CreateLayout makes client_ and Tree, CreateTreePopup connects to
// Tree, and CreateView adds the view into client_'s row. IRM can only be read once the view
// exists.
TDesignForm::TDesignForm(QWidget* parent, bool loadDefaultScene) : QMainWindow(parent) {
    setObjectName("DesignForm");
    setProperty(kHelpContext, 30);
    CreateLayout();
    CreateMenu();
    CreateTreePopup();
    FileName.clear();
    CreateView();
    ConnectCameraStep();
    Overlay = new TSelectionDrawer(this);

    // IRM may be null. In that case no search paths are added and no scene frame is created.
    IRM = D3dView->IRM.Get();
    if (IRM) {
        // Textures are found beside the program, and beside the scene the
        // program was started on (the current directory).
        const QString exeTextures = QDir(QCoreApplication::applicationDirPath()).filePath("Textures");
        IRM->AddSearchPath(QDir::toNativeSeparators(exeTextures).toStdString().c_str());
        const QString cwdTextures = QDir::current().absoluteFilePath("Textures");
        // The second path is added only when it differs, so starting in the program's own folder
        // does not register Textures twice.
        if (cwdTextures != exeTextures) IRM->AddSearchPath(cwdTextures.toStdString().c_str());
        // The scene frame is created as a child of the view's root frame.
        IRM->CreateFrame(D3dView->IRoot.Get(), IScene.Put());
        if (IScene) IScene->SetName("The_Scene");
    }
    Tree->clear();
    if (loadDefaultScene) LoadStartupScene();
    // The tree is built after the startup load, which may have replaced IScene with the loaded
    // file's single child frame.
    BuildTree(IScene.Get());
    // The top node is collapsed, so only the root shows at start.
    if (TTreeNode* top = Tree->FirstNode()) top->setExpanded(false);
    // This runs after the startup load, so the document is named "Untitled" even when Default.x
    // filled the scene.
    SetDocument("Untitled", false);
    Tree->setFocus();

    help_ = new HelpWindow(this);
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // The context is read before LeaveMenuBar runs, because leaving the bar changes which action
    // and widget are active.
    connect(f1, &QShortcut::activated, this, [this] {
        const int context = CurrentHelpContext();
        LeaveMenuBar();
        ShowHelp(context);
    });
    // The dialogs are created last and parented to this window, so Qt deletes them along with it.
    SaveForm = new TSaveForm(this);
    TextureForm = new TTextureForm(this);
    MaterialForm = new TMaterialForm(this);
    WrapForm = new TWrapForm(this);
    SetupForm = new TSetupForm(this);
}

// Teardown happens in order. First the callbacks into this form are cut, so clearing the tree
// cannot run TreeChange or a redraw on a half-destroyed window. Then the node and selection
// references are dropped, then the scene, then the view.
TDesignForm::~TDesignForm() {
    if (D3dView) D3dView->OnRedraw = nullptr;
    AttachTreeChange(false);
    if (Tree) Tree->OnEdited = nullptr;
    // Nodes point at engine objects: drop them before the objects go.
    if (Tree) Tree->clear();
    // These references are released before ClearFrame runs and before the view is deleted, so none
    // of them outlives the engine objects it points at.
    ClipNode = nullptr;
    InsertNode = nullptr;
    ISelFrame = nullptr;
    ISelBuilder = nullptr;
    ISelFace = nullptr;
    ISelTexture = nullptr;
    IPrevBuilder = nullptr;
    IPrevFace = nullptr;
    if (IScene && !closed_) ClearFrame(IScene.Get());
    IScene = nullptr;
    // The view is deleted explicitly, after the scene reference is gone, rather than later along
    // with client_.
    delete D3dView;
    D3dView = nullptr;
}

void TDesignForm::CreateView() {
    D3dView = new TD3dView(client_);
    D3dView->setObjectName("D3dView");
    D3dView->setEnabled(true);
    D3dView->setFocusPolicy(Qt::TabFocus);
    // The static_cast relies on client_'s layout being the QHBoxLayout made in CreateLayout.
    // Stretch 1 gives the view whatever width the panel, tree and splitter leave.
    auto* row = static_cast<QHBoxLayout*>(client_->layout());
    row->addWidget(D3dView, 1);

    Vport = new TVport(D3dView);
    Vport->AlignClient = true;
    Vport->OnMouseDown = [this](TVport* s, TMouseButton b, TShiftState sh, int x, int y) {
        VportMouseDown(s, b, sh, x, y);
    };
    Vport->OnMouseMove = [this](TVport* s, TShiftState sh, int x, int y) {
        VportMouseMove(s, sh, x, y);
    };
    StepCtrl = std::make_unique<TSampleStepCtrl>();
    // Each control that the step controller attaches is registered with the view through
    // D3dView->AddBinding.
    StepCtrl->Attach([this](TCtrl* ctrl) { D3dView->AddBinding(ctrl); });
    // The device is created before OnRedraw and the viewport's back plane are set. IRMVport can
    // still be null afterwards, which is why it is checked.
    D3dView->CreateDevice(nullptr);
    D3dView->OnRedraw = [this](TD3dView* sender) { ViewRedraw(sender); };
    D3dView->SetColor(Qt::black);
    if (Vport->IRMVport) Vport->IRMVport->SetBack(3333.0f);
    // The camera step controller drives the viewport's camera frame.
    StepCtrl->SetFrame(Vport->GetCamera());
}

void TDesignForm::LoadStartupScene() {
    // Default.x is looked up relative to the current directory. Without a scene frame or the file,
    // nothing changes.
    if (!IScene || !QFileInfo::exists("Default.x")) return;
    IScene->SetName("");
    // The result is not reported: whatever the load left stays in the scene.
    LoadSceneFile(IScene.Get(), "Default.x", nullptr);
    RefPtr<IDirect3DRMFrameArray> children;
    // When the file holds exactly one top-level frame, that frame becomes IScene, so the tree and
    // later edits work on it directly. The outer frame is no longer held here.
    if (SUCCEEDED(IScene->GetChildren(children.Put())) && children && children->GetSize() == 1) {
        RefPtr<IDirect3DRMFrame> child;
        if (SUCCEEDED(children->GetElement(0, child.Put())) && child) IScene = std::move(child);
    }
    // The camera is fitted to whichever frame IScene now holds.
    FitCamera(IScene.Get(), Vport ? Vport->IRMVport.Get() : nullptr, 1);
}

void TDesignForm::CreateLayout() {
    resize(437, 408 + 40);
    auto* central = new QWidget(this);
    central->setObjectName("Client");
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The transform panel sits left of the tree, followed by the splitter. CreateView later
    // appends the view to this same row.
    CreateTransformPanel();
    row->addWidget(paTransform);

    Tree = new TTreeView(central);
    Tree->setObjectName("Tree");
    Tree->SetTreeWidth(144);
    Tree->setIndentation(19);
    Tree->setProperty(kHelpContext, 100);
    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    row->addWidget(Tree);

    paSplit = new QWidget(central);
    paSplit->setObjectName("paSplit");
    paSplit->setFixedWidth(4);
    paSplit->setCursor(Qt::SplitHCursor);
    paSplit->setProperty(kHelpContext, 60);
    // The event filter turns a mouse release on the splitter into a new tree width
    // (paSplitMouseUp).
    paSplit->installEventFilter(this);
    row->addWidget(paSplit);

    auto* outer = new QWidget(this);
    auto* column = new QVBoxLayout(outer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(central, 1);

    BoxStat = new TStatusBar(outer);
    BoxStat->setObjectName("BoxStat");
    BoxStat->SizeGrip = false;
    BoxStat->AddPanel("Box: min", 47, true);
    BoxStat->AddPanel("", 160, false);
    BoxStat->AddPanel("max", 30, true);
    BoxStat->AddPanel("", 160, false);
    BoxStat->AddPanel("size", 30, true);
    BoxStat->AddPanel("", 160, false);
    BoxStat->AddPanel("", 150, true);
    column->addWidget(BoxStat);

    StatBar = new TStatusBar(outer);
    StatBar->setObjectName("StatBar");
    const struct {
        const char* text;
        int width;
        bool raised;
    } statPanels[] = {{"Position: X", 60, true}, {"", 60, false}, {"Y", 15, true}, {"", 60, false},
                      {"Z", 15, true},           {"", 60, false}, {"x", 15, true}, {"", 60, false},
                      {"y", 15, true},           {"", 60, false}, {"z", 15, true}, {"", 60, false},
                      {"", 50, true}};
    // There are thirteen panels: a raised caption and a flat value for each of the six
    // coordinates, then one more raised panel.
    for (const auto& p : statPanels) StatBar->AddPanel(p.text, p.width, p.raised);
    column->addWidget(StatBar);

    setCentralWidget(outer);
    // client_ is kept for CreateView, which adds the view to this widget's row.
    client_ = central;
}

void TDesignForm::CreateTransformPanel() {
    // The panel is created without a parent. Adding it to the row in CreateLayout reparents it to
    // the central widget.
    paTransform = new QWidget();
    paTransform->setObjectName("paTransform");
    using Handler = void (TDesignForm::*)(QToolButton*);
    auto button = [this](QToolButton*& b, const char* name, const QString& caption,
                         const QString& hint, Handler handler) {
        b = new QToolButton(paTransform);
        b->setObjectName(name);
        b->setText(caption);
        b->setToolTip(hint);
        b->setAutoRaise(false);
        b->setFocusPolicy(Qt::NoFocus);
        // A button with a handler passes itself to that handler, so one handler serves a whole
        // group: ScaleClick tells X* from Y/ by the button it receives.
        if (handler)
            connect(b, &QToolButton::clicked, this,
                    [this, b, handler] { RunCommand([&] { (this->*handler)(b); }); });
    };
    auto edit = [this](QLineEdit*& e, const char* name, const QString& text, const QString& hint) {
        e = new QLineEdit(text, paTransform);
        e->setObjectName(name);
        e->setToolTip(hint);
        // The edit shows the button colour as its background, so it blends with the panel.
        e->setFocusPolicy(Qt::ClickFocus);  // no tab stop
        e->setProperty(kHelpContext, 50);
        QPalette pal = e->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Button));
        e->setPalette(pal);
    };
    // These two buttons get no shared handler. They are connected just below to their own click
    // methods, each run through RunCommand.
    button(sbFromCamera, "sbFromCamera", "From",
           "Copy transform to the selected frame from the camera", nullptr);
    button(sbReset, "sbReset", "Reset", "Reset the transformation of the selected frame", nullptr);
    connect(sbFromCamera, &QToolButton::clicked, this,
            [this] { RunCommand([this] { sbFromCameraClick(); }); });
    connect(sbReset, &QToolButton::clicked, this,
            [this] { RunCommand([this] { sbResetClick(); }); });
    edit(edScale, "edScale", "1.1", "Scale step");
    const Handler scale = &TDesignForm::ScaleClick;
    button(sbScalexMul, "sbScalexMul", "X*", "X-Scale grow", scale);
    button(sbScalexDiv, "sbScalexDiv", "X/", "X-Scale shrink", scale);
    button(sbScaleyMul, "sbScaleyMul", "Y*", "Y-Scale grow", scale);
    button(sbScaleyDiv, "sbScaleyDiv", "Y/", "Y-Scale shrink", scale);
    button(sbScalezMul, "sbScalezMul", "Z*", "Z-Scale grow", scale);
    button(sbScalezDiv, "sbScalezDiv", "Z/", "Z-Scale shrink", scale);
    button(sbScaleAllMul, "sbScaleAllMul", "All *", "Grow", scale);
    button(sbScaleAllDiv, "sbScaleAllDiv", "All /", "Shrink", scale);
    edit(edPos, "edPos", "1", "Translate step");
    const Handler position = &TDesignForm::PositionClick;
    button(sbPosxPlus, "sbPosxPlus", "X+", "X-Positive translate", position);
    button(sbPosxMinus, "sbPosxMinus", "X-", "X-Negative translate", position);
    button(sbPosyPlus, "sbPosyPlus", "Y+", "Y-Positive translate", position);
    button(sbPosyMinus, "sbPosyMinus", "Y-", "Y-Negative translate", position);
    button(sbPoszPlus, "sbPoszPlus", "Z+", "Z-Positive translate", position);
    button(sbPoszMinus, "sbPoszMinus", "Z-", "Z-Negative translate", position);
    edit(edRot, "edRot", "90", "Degree of rotation");
    const Handler rotate = &TDesignForm::RotateClick;
    button(sbRotxPlus, "sbRotxPlus", "(X)+", "X-Clockwise rotate", rotate);
    button(sbRotxMinus, "sbRotxMinus", "(X)-", "X-Counterclockwise rotate", rotate);
    button(sbRotyPlus, "sbRotyPlus", "(Y)+", "Y-Clockwise rotate", rotate);
    button(sbRotyMinus, "sbRotyMinus", "(Y)-", "Y-Counterclockwise rotate", rotate);
    button(sbRotzPlus, "sbRotzPlus", "(Z)+", "Z-Clockwise rotate", rotate);
    button(sbRotzMinus, "sbRotzMinus", "(Z)-", "Z-Counterclockwise rotate", rotate);
    edit(edCameraStep, "edCameraStep", "1", "Camera step");
    Manip = new QCheckBox("&Manip", paTransform);
    Manip->setObjectName("Manip");
    Manip->setFocusPolicy(Qt::NoFocus);
    Manip->setProperty(kHelpContext, 50);

    // Top to bottom, each row with the gap above it; a row of two buttons
    // is one pair. Rows of buttons overlap their neighbours by a pixel.
    using P = std::pair<QWidget*, QWidget*>;
    const std::vector<TPanelRow> rows = {
        {8, {sbFromCamera, nullptr}, 25, 1},    {0, {sbReset, nullptr}, 25, 1},
        {7, {edScale, nullptr}, 21, 0},         {3, P{sbScalexMul, sbScalexDiv}, 17, 1},
        {0, P{sbScaleyMul, sbScaleyDiv}, 17, 1}, {0, P{sbScalezMul, sbScalezDiv}, 17, 1},
        {0, P{sbScaleAllMul, sbScaleAllDiv}, 17, 1}, {7, {edPos, nullptr}, 21, 0},
        {3, P{sbPosxPlus, sbPosxMinus}, 17, 1},  {0, P{sbPosyPlus, sbPosyMinus}, 17, 1},
        {0, P{sbPoszPlus, sbPoszMinus}, 17, 1},  {7, {edRot, nullptr}, 21, 0},
        {3, P{sbRotxPlus, sbRotxMinus}, 17, 1},  {0, P{sbRotyPlus, sbRotyMinus}, 17, 1},
        {0, P{sbRotzPlus, sbRotzMinus}, 17, 1},  {7, {edCameraStep, nullptr}, 21, 0},
        {3, {Manip, nullptr}, 17, 0},
    };
    LayOutPanel(paTransform, rows, 49);
}

// Every menu command is made here. The action is owned by this window, carries its help context
// and an optional shortcut, and runs its handler inside RunCommand.
QAction* TDesignForm::AddCommand(QMenu* menu, const char* name, const QString& caption, int help,
                                 const QKeySequence& shortcut, std::function<void()> handler) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    action->setProperty(kHelpContext, help);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    // An item whose command is not built yet keeps its place, caption and
    // shortcut, disabled.
    if (handler) {
        // The handler is moved into the slot, so each trigger calls that one copy.
        connect(action, &QAction::triggered, this, [h = std::move(handler)] { RunCommand(h); });
        action->setProperty(kHasCommand, true);
    } else {
        action->setEnabled(false);
    }
    menu->addAction(action);
    return action;
}

void TDesignForm::CreateMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("Menu");
    // Each menu and its title action carry the same help context. The event filter installed on
    // the menu handles F1 while the menu is open.
    auto menu = [this](QMenu* parent, const char* name, const QString& caption, int help) {
        QMenu* m = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
        m->setObjectName(name);
        m->setProperty(kHelpContext, help);
        m->menuAction()->setProperty(kHelpContext, help);
        m->installEventFilter(this);
        return m;
    };
    const QKeySequence none;

    mnuFile = menu(nullptr, "mnuFile", "&File", 70);
    cmdFileNew = AddCommand(mnuFile, "cmdFileNew", "&New", 70, none, [this] { cmdFileNewClick(); });
    mnuOpen = menu(mnuFile, "mnuOpen", "&Open", 80);
    cmdOpenMesh = AddCommand(mnuOpen, "cmdOpenMesh", "&Mesh...", 80, none, [this] { cmdOpenMeshClick(); });
    cmdOpenFrame = AddCommand(mnuOpen, "cmdOpenFrame", "&Frame...", 80, none,
                              [this] { cmdOpenFrameClick(); });
    cmdOpenTexture = AddCommand(mnuOpen, "cmdOpenTexture", "&Texture...", 80, none,
                                [this] { cmdOpenTextureClick(); });
    cmdOpenScene = AddCommand(mnuOpen, "cmdOpenScene", "&Scene...", 80, QKeySequence("Ctrl+O"),
                              [this] { cmdOpenSceneClick(); });
    mnuSave = menu(mnuFile, "mnuSave", "&Save", 90);
    cmdSaveMesh = AddCommand(mnuSave, "cmdSaveMesh", "&Mesh...", 90, none, [this] { cmdSaveMeshClick(); });
    cmdSaveFrame = AddCommand(mnuSave, "cmdSaveFrame", "&Frame...", 90, none,
                              [this] { cmdSaveFrameClick(); });
    cmdSaveScene = AddCommand(mnuSave, "cmdSaveScene", "&Scene", 90, QKeySequence("Ctrl+S"),
                              [this] { cmdSaveSceneClick(); });
    cmdSaveSceneAs = AddCommand(mnuSave, "cmdSaveSceneAs", "Scene &As...", 90, none,
                                [this] { cmdSaveSceneAsClick(); });
    mnuFile->addSeparator();
    cmdFileExit = AddCommand(mnuFile, "cmdFileExit", "E&xit", 70, none, [this] { cmdFileExitClick(); });

    mnuEdit = menu(nullptr, "mnuEdit", "&Edit", 100);
    cmdDelete = AddCommand(mnuEdit, "cmdDelete", "&Delete", 100, QKeySequence("Ctrl+Del"),
                           [this] { cmdDeleteClick(); });
    cmdCut = AddCommand(mnuEdit, "cmdCut", "Cu&t", 100, QKeySequence("Shift+Del"),
                        [this] { cmdCutClick(); });
    cmdCopy = AddCommand(mnuEdit, "cmdCopy", "&Copy", 100, QKeySequence("Ctrl+Ins"),
                         [this] { cmdCopyClick(); });
    cmdPasteCopy = AddCommand(mnuEdit, "cmdPasteCopy", "&Paste copy", 100, QKeySequence("Shift+Ins"),
                              [this] { cmdPasteCopyClick(); });
    // Paste starts disabled even though its handler exists, so HasCommand still reports true for
    // it.
    cmdPasteCopy->setEnabled(false);
    cmdPasteRef = AddCommand(mnuEdit, "cmdPasteRef", "P&aste reference", 100,
                             QKeySequence("Ctrl+Shift+Ins"), [this] { cmdPasteRefClick(); });
    cmdPasteRef->setEnabled(false);

    mnuNew = menu(nullptr, "mnuNew", "&New", 70);
    cmdNewFrame = AddCommand(mnuNew, "cmdNewFrame", "&Frame", 70, none, [this] { cmdNewFrameClick(); });
    mnuNewLight = menu(mnuNew, "mnuNewLight", "&Light", 110);
    cmdNewAmbient = AddCommand(mnuNewLight, "cmdNewAmbient", "&Ambient", 110, none,
                               [this] { NewLightClick(D3DRMLIGHT_AMBIENT); });
    cmdNewPoint = AddCommand(mnuNewLight, "cmdNewPoint", "&Point", 110, none,
                             [this] { NewLightClick(D3DRMLIGHT_POINT); });
    cmdNewSpot = AddCommand(mnuNewLight, "cmdNewSpot", "&Spot", 110, none,
                            [this] { NewLightClick(D3DRMLIGHT_SPOT); });
    cmdNewDirectional = AddCommand(mnuNewLight, "cmdNewDirectional", "&Directional", 110, none,
                                   [this] { NewLightClick(D3DRMLIGHT_DIRECTIONAL); });
    cmdNewParallelpoint = AddCommand(mnuNewLight, "cmdNewParallelpoint", "Para&llelpoint", 110, none,
                                     [this] { NewLightClick(D3DRMLIGHT_PARALLELPOINT); });

    mnuTools = menu(nullptr, "mnuTools", "Too&ls", 120);
    // Ctrl+X and Ctrl+C belong to Texture and Collapse. Cut, copy and paste use the Shift+Del,
    // Ctrl+Ins and Shift+Ins keys instead.
    cmdTexture = AddCommand(mnuTools, "cmdTexture", "Te&xture", 160, QKeySequence("Ctrl+X"),
                            [this] { cmdTextureClick(); });
    cmdMaterial = AddCommand(mnuTools, "cmdMaterial", "&Material", 150, QKeySequence("Ctrl+M"),
                             [this] { cmdMaterialClick(); });
    cmdColor = AddCommand(mnuTools, "cmdColor", "&Color", 120, QKeySequence("Ctrl+L"),
                          [this] { cmdColorClick(); });
    cmdWrap = AddCommand(mnuTools, "cmdWrap", "&Wrap", 170, QKeySequence("Ctrl+W"),
                         [this] { cmdWrapClick(); });

    mnuTree = menu(nullptr, "mnuTree", "&Tree", 130);
    cmdCollapse = AddCommand(mnuTree, "cmdCollapse", "&Collapse", 130, QKeySequence("Ctrl+C"),
                             [this] { CollapseClick(); });
    cmdExpand = AddCommand(mnuTree, "cmdExpand", "&Expand", 130, QKeySequence("Ctrl+E"),
                           [this] { ExpandClick(); });
    cmdFindSelected = AddCommand(mnuTree, "cmdFindSelected", "&Find Selected", 130,
                                 QKeySequence("Ctrl+F"), [this] { FindSelected(); });
    cmdRebuildTree = AddCommand(mnuTree, "cmdRebuildTree", "&Rebuild Tree", 130, none,
                                [this] { RebuildTree(); });

    mnuView = menu(nullptr, "mnuView", "&View", 140);
    cmdLookAt = AddCommand(mnuView, "cmdLookAt", "Look &At", 70, QKeySequence("Ctrl+A"), [this] { cmdLookAtClick(); });
    cmdLookFrom = AddCommand(mnuView, "cmdLookFrom", "Look F&rom", 70, QKeySequence("Ctrl+R"), [this] { cmdLookFromClick(); });
    const char* projections[8] = {"&1 Positive All", "&2 Positive X", "&3 Positive Y",
                                  "&4 Positive Z",   "&5 Negative All", "&6 Negative X",
                                  "&7 Negative Y",   "&8 Negative Z"};
    for (int i = 0; i < 8; ++i) {
        // Separators before the first and fifth items split the positive projections from the
        // negative ones.
        if (i == 0 || i == 4) mnuView->addSeparator();
        const QByteArray name = "cmdProjection" + QByteArray::number(i + 1);
        // i is captured by value, and cmdProjection[i] is read when the item is triggered, after
        // it has been assigned. Projection receives its own action and can tell the eight apart.
        cmdProjection[i] = AddCommand(mnuView, name.constData(), projections[i], 140, none, [this, i] { Projection(cmdProjection[i]); });
    }
    mnuView->addSeparator();
    // Checked before the handler runs: the handler reads the new state.
    cmdHeadlight = AddCommand(mnuView, "cmdHeadlight", "&Headlight", 140, none, [this] { cmdHeadlightClick(); });
    cmdHeadlight->setCheckable(true);
    // setChecked does not emit triggered, so cmdHeadlightClick does not run during construction.
    cmdHeadlight->setChecked(true);

    mnuOptions = menu(nullptr, "mnuOptions", "&Options", 70);
    cmdDirect3D = AddCommand(mnuOptions, "cmdDirect3D", "&Direct3D Setup", 180, none,
                             [this] { cmdDirect3DClick(); });
    cmdBackColor = AddCommand(mnuOptions, "cmdBackColor", "&Back Color", 70, none,
                              [this] { cmdBackColorClick(); });
    cmdSceneAmbient = AddCommand(mnuOptions, "cmdSceneAmbient", "&Ambient Color", 70, none,
                                 [this] { cmdSceneAmbientClick(); });

    mnuHelp = menu(nullptr, "mnuHelp", "&Help", 10);
    Contents1 = AddCommand(mnuHelp, "Contents1", "&Contents", 10, none, [this] { Contents1Click(); });
    cmdAbout = AddCommand(mnuHelp, "cmdAbout", "&About", 200, none, [this] { cmdAboutClick(); });
}

void TDesignForm::CreateTreePopup() {
    TreePopup = new QMenu(this);
    TreePopup->setObjectName("TreePopup");
    TreePopup->setProperty(kHelpContext, 130);
    TreePopup->installEventFilter(this);
    const QKeySequence none;
    popExpand = AddCommand(TreePopup, "popExpand", "Expand", 130, none, [this] { ExpandClick(); });
    popCollapse = AddCommand(TreePopup, "popCollapse", "Collapse", 130, none, [this] { CollapseClick(); });
    TreePopup->addSeparator();
    for (int i = 0; i < 5; ++i) {
        const QByteArray name = "popLevel" + QByteArray::number(i + 1);
        // Each level item passes its own action to Level1Click, which tells the five apart by it.
        popLevel[i] = AddCommand(TreePopup, name.constData(), QString("Level %1").arg(i + 1), 130,
                                 none, [this, i] { Level1Click(popLevel[i]); });
    }
    connect(Tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { TreePopup->popup(Tree->viewport()->mapToGlobal(pos)); });
    // OnEditing returns TreeEditing's answer directly, outside RunCommand, so an exception thrown
    // there is not caught here.
    Tree->OnEditing = [this](TTreeNode* node) { return TreeEditing(node); };
    Tree->OnEdited = [this](TTreeNode* node, const QString& text) {
        // The edit, the drop and the selection change run through RunCommand. The other tree
        // callbacks call their handlers directly.
        RunCommand([&] { TreeEdited(node, text); });
    };
    Tree->OnMouseDown = [this](Qt::KeyboardModifiers modifiers) { TreeMouseDown(modifiers); };
    Tree->OnStartDrag = [this] { TreeStartDrag(); };
    Tree->OnDragOver = [this](const QPoint& point) { return TreeDragOver(point); };
    Tree->OnDragDrop = [this](const QPoint& point) { RunCommand([&] { TreeDragDrop(point); }); };
    Tree->OnEndDrag = [this] { TreeEndDrag(); };
    AttachTreeChange(true);
}

void TDesignForm::AttachTreeChange(bool attach) {
    // Any stored connection is dropped first, so calling this twice with true still leaves exactly
    // one connection, and false leaves none.
    if (treeChange_) disconnect(treeChange_);
    treeChange_ = {};
    if (attach && Tree)
        treeChange_ = connect(Tree, &QTreeWidget::currentItemChanged, this,
                              [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                                  RunCommand([&] { TreeChange(static_cast<TTreeNode*>(current)); });
                              });
}

// This is where command exceptions end. EAbort is swallowed, any other std::exception goes to
// Ui().ShowException, and an exception not derived from std::exception propagates to the caller.
void TDesignForm::RunCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (const EAbort&) {
        // The silent abort: the command ends without a message.
    } catch (const std::exception& e) {
        Ui().ShowException(e.what());
    }
}

bool TDesignForm::eventFilter(QObject* watched, QEvent* event) {
    // A mouse release on the splitter ends a drag. The x it carries is relative to the splitter,
    // and the event is consumed here.
    if (watched == paSplit && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        paSplitMouseUp(static_cast<int>(me->position().x()));
        return true;
    }
    // F1 inside an open menu uses the highlighted item's context, else the menu's own, else 30.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            const QAction* a = menu->activeAction();
            const QVariant ctx = a ? a->property(kHelpContext) : menu->property(kHelpContext);
            menu->close();
            // Every parent menu of a submenu is closed as well, so no popup is left open when help
            // appears.
            for (QWidget* w = menu->parentWidget(); w; w = w->parentWidget())
                if (auto* m = qobject_cast<QMenu*>(w)) m->close();
            LeaveMenuBar();
            ShowHelp(ctx.isValid() ? ctx.toInt() : 30);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TDesignForm::LeaveMenuBar() {
    // Escape on the bar ends its keyboard mode and gives focus back to the
    // control that had it before the menu was opened from the keyboard.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(menuBar(), &escape);
}

// The order of precedence is: an open popup menu, then a title highlighted on the menu bar, then
// the focused widget and its parents up to this window, then this window's own context.
int TDesignForm::CurrentHelpContext() const {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        const QAction* a = menu->activeAction();
        const QVariant ctx = a ? a->property(kHelpContext) : menu->property(kHelpContext);
        if (ctx.isValid()) return ctx.toInt();
    }
    // A menu title highlighted on the bar (Alt pressed, no menu open yet).
    if (const QAction* a = menuBar()->activeAction(); a && a->property(kHelpContext).isValid())
        return a->property(kHelpContext).toInt();
    QWidget* focused = QApplication::focusWidget();
    if (!focused) focused = focusWidget();
    for (QWidget* w = focused; w; w = w->parentWidget()) {
        const QVariant ctx = w->property(kHelpContext);
        // A zero or missing context is passed over, so a widget without one takes its nearest
        // parent's context.
        if (ctx.isValid() && ctx.toInt() > 0) return ctx.toInt();
        // The walk stops at this window, so widgets beyond it are never consulted.
        if (w == this) break;
    }
    return property(kHelpContext).toInt();
}

void TDesignForm::ShowHelp(int context) {
    if (help_) help_->ShowContext(context);
}

void TDesignForm::Contents1Click() { ShowHelp(10); }

void TDesignForm::cmdHeadlightClick() {
    // A way of looking at the scene, not part of it: the document stays as it is.
    if (D3dView) D3dView->SetHeadlightEnabled(cmdHeadlight->isChecked());
}

void TDesignForm::cmdAboutClick() {
    // When no about box is set, the command does nothing.
    if (!AboutForm) return;
    // The box belongs to this window, so the window system keeps it in
    // front of it, with or without a window manager; it opens centred on
    // the window and takes the keyboard.
    if (AboutForm->parentWidget() != this) AboutForm->setParent(this, AboutForm->windowFlags());
    AboutForm->adjustSize();
    QRect box(QPoint(0, 0), AboutForm->size());
    // For a top-level window, geometry() is in screen coordinates, which is what move() on the
    // dialog expects.
    box.moveCenter(geometry().center());
    AboutForm->move(box.topLeft());
    // Once exec has shown it: on top, and the active window.
    QTimer::singleShot(0, AboutForm, [about = AboutForm] {
        if (!about->isVisible()) return;
        about->raise();
        about->activateWindow();
    });
    // exec is modal and returns only when the box is closed.
    AboutForm->exec();
}


void TDesignForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TDesignForm::ClampTreeWidth(int width) {
    // The order matters: clamping to the maximum first and then to 0 means a negative MaxTreeWidth
    // still yields 0.
    width = std::min(width, MaxTreeWidth);
    width = std::max(width, 0);
    Tree->SetTreeWidth(width);
}

void TDesignForm::FormResize() {
    if (!Tree || !paTransform || !paSplit) return;
    // The tree may use whatever the central widget leaves after the panel, the splitter and 10
    // pixels. For example, 400 − 60 − 4 − 10 = 326.
    MaxTreeWidth = centralWidget()->width() - paTransform->width() - paSplit->width() - 10;
    // The current width is clamped again, so shrinking the window can narrow the tree, but growing
    // the window never widens it.
    ClampTreeWidth(Tree->TreeWidth());
}

void TDesignForm::paSplitMouseUp(int x) {
    // The new width puts the splitter's centre at the release point. For example, a splitter at x
    // 200, a release at 3, a splitter width of 4 and a 60-pixel panel give 200 + 3 − 2 − 60 = 141.
    ClampTreeWidth(paSplit->x() + x - paSplit->width() / 2 - paTransform->width());
}
