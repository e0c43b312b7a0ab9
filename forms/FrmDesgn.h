#pragma once
// The main window: the 3D view beside the scene tree and the transform
// panel, two status bars, the main menu; the document (file name and
// modified flag in the caption), the selection slots every command reads,
// and the tree that mirrors the engine hierarchy below IScene.
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "d3dvcs/TVport.h"
#include "engine/Engine.h"
#include "move/TSampleStepCtrl.h"

class QAction;
class QCheckBox;
class QDialog;
class QLineEdit;
class QMenu;
class QToolButton;
class HelpWindow;
class TD3dView;
class TSelectionOverlay;
class TSaveForm;
class TSetupForm;
class TSelectionSink;
class TStatusBar;
class TTreeNode;
class TTreeView;

// The application's title, the first part of the window caption.
inline constexpr const char* kApplicationTitle = "Quorrel";

class TDesignForm : public QMainWindow {
    Q_OBJECT
public:
    // loadDefaultScene: load "Default.x" from the current folder, as the
    // editor does unless it was started on a file of its own.
    explicit TDesignForm(QWidget* parent = nullptr, bool loadDefaultScene = true);
    ~TDesignForm() override;

    // Layout.
    TStatusBar* StatBar = nullptr;
    TStatusBar* BoxStat = nullptr;
    QWidget* paTransform = nullptr;
    TTreeView* Tree = nullptr;
    QWidget* paSplit = nullptr;
    TD3dView* D3dView = nullptr;
    TVport* Vport = nullptr;
    QMenu* TreePopup = nullptr;

    // The transform panel.
    QToolButton *sbFromCamera = nullptr, *sbReset = nullptr;
    QLineEdit *edScale = nullptr, *edPos = nullptr, *edRot = nullptr, *edCameraStep = nullptr;
    QToolButton *sbScalexMul = nullptr, *sbScalexDiv = nullptr, *sbScaleyMul = nullptr,
                *sbScaleyDiv = nullptr, *sbScalezMul = nullptr, *sbScalezDiv = nullptr,
                *sbScaleAllMul = nullptr, *sbScaleAllDiv = nullptr;
    QToolButton *sbPosxPlus = nullptr, *sbPosxMinus = nullptr, *sbPosyPlus = nullptr,
                *sbPosyMinus = nullptr, *sbPoszPlus = nullptr, *sbPoszMinus = nullptr;
    QToolButton *sbRotxPlus = nullptr, *sbRotxMinus = nullptr, *sbRotyPlus = nullptr,
                *sbRotyMinus = nullptr, *sbRotzPlus = nullptr, *sbRotzMinus = nullptr;
    QCheckBox* Manip = nullptr;

    // Menu items.
    QMenu *mnuFile = nullptr, *mnuOpen = nullptr, *mnuSave = nullptr, *mnuEdit = nullptr,
          *mnuNew = nullptr, *mnuNewLight = nullptr, *mnuTools = nullptr, *mnuTree = nullptr,
          *mnuView = nullptr, *mnuOptions = nullptr, *mnuHelp = nullptr;
    QAction *cmdFileNew = nullptr, *cmdOpenMesh = nullptr, *cmdOpenFrame = nullptr,
            *cmdOpenTexture = nullptr, *cmdOpenScene = nullptr, *cmdSaveMesh = nullptr,
            *cmdSaveFrame = nullptr, *cmdSaveScene = nullptr, *cmdSaveSceneAs = nullptr,
            *cmdFileExit = nullptr;
    QAction *cmdDelete = nullptr, *cmdCut = nullptr, *cmdCopy = nullptr, *cmdPasteCopy = nullptr,
            *cmdPasteRef = nullptr;
    QAction *cmdNewFrame = nullptr, *cmdNewAmbient = nullptr, *cmdNewPoint = nullptr,
            *cmdNewSpot = nullptr, *cmdNewDirectional = nullptr, *cmdNewParallelpoint = nullptr;
    QAction *cmdTexture = nullptr, *cmdMaterial = nullptr, *cmdColor = nullptr, *cmdWrap = nullptr;
    QAction *cmdCollapse = nullptr, *cmdExpand = nullptr, *cmdFindSelected = nullptr,
            *cmdRebuildTree = nullptr;
    QAction *cmdLookAt = nullptr, *cmdLookFrom = nullptr;
    QAction* cmdProjection[8] = {};
    QAction* cmdHeadlight = nullptr;
    QAction *cmdDirect3D = nullptr, *cmdBackColor = nullptr, *cmdSceneAmbient = nullptr;
    QAction *Contents1 = nullptr, *cmdAbout = nullptr;
    QAction *popExpand = nullptr, *popCollapse = nullptr;
    QAction* popLevel[5] = {};

    // Engine objects and the document.
    IDirect3DRM* IRM = nullptr;  // borrowed from D3dView
    RefPtr<IDirect3DRMFrame> IScene;
    std::string FileName;
    bool Modified = false;
    HRESULT LastResult = 0;
    int MaxTreeWidth = 0;

    // Selection slots; each engine slot holds its own reference.
    RefPtr<IDirect3DRMFrame> ISelFrame;
    RefPtr<IDirect3DRMMeshBuilder> ISelBuilder;
    RefPtr<IDirect3DRMFace> ISelFace;
    RefPtr<IDirect3DRMTexture> ISelTexture;
    int SelVertex = 0;  // index into ISelBuilder's vertices; 0 means none
    D3DVECTOR SelVertexPos;
    // The box the status bar shows for the selection, with the object and
    // the engine's change stamp it was worked out for: every click redraws,
    // and a big frame's box costs a walk of its subtree.
    struct {
        IDirect3DRMObject* of = nullptr;
        std::uint64_t stamp = 0;
        D3DRMBOX box;
    } SelBox;
    RefPtr<IDirect3DRMMeshBuilder> IPrevBuilder;
    RefPtr<IDirect3DRMFace> IPrevFace;
    int PrevVertex = 0;
    TTreeNode* InsertNode = nullptr;  // where AddBranch adds; null: top level
    // Clipboard of the editing commands.
    TTreeNode* ClipNode = nullptr;
    bool ClipIsCut = false;
    bool PasteDeep = false;
    // Click selection.
    TMouseButton PickButton = TMouseButton::mbLeft;
    int LastX = 0, LastY = 0;

    // Seams filled by the property dialogs and the selection overlay.
    TSelectionSink* MaterialForm = nullptr;
    TSelectionSink* TextureForm = nullptr;
    TSelectionSink* WrapForm = nullptr;
    TSelectionOverlay* Overlay = nullptr;
    // The save-options dialog every save confirms first; made once with the
    // window and kept for the whole run, so its choice lasts.
    TSaveForm* SaveForm = nullptr;
    // The Direct3D setup dialog, made once with the window; Options >
    // Direct3D Setup shows it modally on the view's device.
    TSetupForm* SetupForm = nullptr;
    void cmdDirect3DClick();
    // The About box (the splash form), shown modally by Help > About. The
    // first showing makes it a child window of this one, which then owns it.
    QDialog* AboutForm = nullptr;

    // Document.
    void SetDocument(const std::string& name, bool modified);
    void SetModified();
    // Ticks the view and marks the document modified (the dialogs' way to
    // report a change).
    void Update();
    // Asks to save a modified document. Throws EAbort on Cancel, and when
    // the user asked to save but the scene was not saved.
    void QuerySave();
    // The caption for a document, never longer than 259 characters.
    static std::string CaptionFor(const std::string& title, const std::string& fileName,
                                  bool modified);
    // Writes the scene to fileName; false when it was not saved.
    bool SaveScene(const std::string& fileName);

    // Loading and saving (File > Open, File > Save).
    void cmdOpenMeshClick();
    void cmdOpenFrameClick();
    void cmdOpenTextureClick();
    void cmdOpenSceneClick();
    // Open Scene after its file dialog: New (which may ask to save), then
    // fileName replaces the scene and names the document.
    void OpenScene(const std::string& fileName);
    void cmdSaveMeshClick();
    void cmdSaveFrameClick();
    // Shows the save-options dialog; true when the user confirmed it.
    bool ConfirmSaveOptions();
    // The status bar's single text while a file is read or written.
    void ShowStatus(const QString& text);
    // The closing steps of a load or save: a render (when tick) and the
    // status text cleared.
    void EndLoadOrSave(bool tick);

    // Commands.
    void cmdFileNewClick();
    void cmdSaveSceneClick();
    void cmdSaveSceneAsClick();
    void cmdFileExitClick();
    void cmdAboutClick();
    // Shows the material dialog without waiting (Tools > Material).
    void cmdMaterialClick();
    // Switches the view's headlight as the checkable View item says.
    void cmdHeadlightClick();
    // Tools > Texture: shows the texture dialog without waiting.
    void cmdTextureClick();
    void Contents1Click();
    // Close query and close; the close event runs both.
    bool FormCloseQuery();
    void FormClose();
    void FormResize();
    void paSplitMouseUp(int x);

    // Tree.
    TTreeNode* SelectedFrameNode() const;
    void BuildTree(IDirect3DRMObject* object);
    void AddBranch(IDirect3DRMObject* object);
    void TreeGetImageIndex(TTreeNode* node);
    void TreeChange(TTreeNode* node);
    bool TreeEditing(TTreeNode* node);
    void TreeEdited(TTreeNode* node, const QString& text);
    void ExpandClick();
    void CollapseClick();
    // sender: a "Level N" item of the popup.
    void Level1Click(QAction* sender);
    void FindSelected();
    void RebuildTree();
    void ViewRedraw(TD3dView* sender);
    // Sets ISelBuilder; a different builder clears SelVertex, whose index
    // belongs to the builder it was picked on.
    void SetSelBuilder(IDirect3DRMMeshBuilder* builder);
    // Suspends or restores TreeChange on selection changes.
    void AttachTreeChange(bool attach);

    // Click selection (VportMouseDown): what lies under the pointer, refined
    // by each click on what is already selected (frame and builder, then a
    // face, then a vertex). PickAt rebuilds the selection from the engine's
    // pick at device pixel (x, y) of the view; SelectVertexAt selects the
    // vertex of ISelFace drawn within 4 pixels of (x, y).
    void PickAt(int x, int y);
    void SelectVertexAt(int x, int y);

    // Editing commands. Each changes the engine hierarchy and the tree
    // together; after each one the tree shows exactly what the engine holds.
    void cmdNewFrameClick();
    void NewLightClick(D3DRMLIGHTTYPE type);
    void cmdDeleteClick();
    void cmdCopyClick();
    void cmdCutClick();
    void cmdPasteCopyClick();
    void cmdPasteRefClick();
    void DeleteNode(TTreeNode* node);
    void PasteMove();
    void PasteInto();
    // Drag and drop of nodes inside the tree (points in the tree's viewport).
    void TreeMouseDown(Qt::KeyboardModifiers modifiers);
    void TreeStartDrag();
    bool TreeDragOver(const QPoint& point);
    void TreeDragDrop(const QPoint& point);
    void TreeEndDrag();
    // Makes the children of a frame's node match the frame's lights,
    // visuals and child frames in the engine's order, keeping the nodes
    // that still stand for something; null or a non-frame node: nothing.
    void SyncFrameNode(TTreeNode* node);

    // Colour commands and the wrap dialog (Tools > Color, Options > Ambient
    // Color, Options > Back Color, Tools > Wrap).
    void cmdColorClick();
    void cmdSceneAmbientClick();
    void cmdBackColorClick();
    void cmdWrapClick();

    // Viewport mouse handlers: click selection and mouse manipulation.
    void VportMouseDown(TVport* sender, TMouseButton button, TShiftState shift, int x, int y);
    // With Manip ticked and a frame selected: the left button turns the
    // frame, the right button drags it in the screen plane.
    void VportMouseMove(TVport* sender, TShiftState shift, int x, int y);

    // Keypad navigation and the View menu's camera commands. StepCtrl moves
    // the main viewport's camera; it outlives the view that refers to its
    // bindings.
    std::unique_ptr<TSampleStepCtrl> StepCtrl;
    // Leaving the camera step box sets the controller's translation step
    // (EConvertError for a text that is not a number).
    void edCameraStepExit();
    void cmdLookAtClick();
    void cmdLookFromClick();
    // sender: the projection item; its caption's second character gives
    // the direction of FitCamera. Anything but a menu item does nothing.
    void Projection(QObject* sender);
    // Transform panel. The step buttons act on the selected vertex, else
    // builder, else frame, then tick and mark the document modified even
    // when nothing is selected. A step that is not a number throws
    // EConvertError and changes nothing.
    void ScaleClick(QToolButton* sender);
    void PositionClick(QToolButton* sender);
    void RotateClick(QToolButton* sender);
    void sbFromCameraClick();
    void sbResetClick();

    // Help.
    void ShowHelp(int context);
    // The context F1 opens now: the open menu's item, else the focused
    // control's (or its nearest parent's), else the window's.
    int CurrentHelpContext() const;
    // Ends the menu bar's keyboard navigation, so that letters typed next
    // reach the focused control instead of opening menus.
    void LeaveMenuBar();
    HelpWindow* Help() const { return help_; }

    // Runs a command as the application's event handler would: the silent
    // abort ends it quietly, other exceptions are shown.
    static void RunCommand(const std::function<void()>& command);
    // Whether a menu item is connected to a command; items without one are
    // disabled.
    static bool HasCommand(const QAction* action);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateLayout();
    void CreateTransformPanel();
    void CreateMenu();
    void CreateTreePopup();
    void CreateView();
    void ConnectCameraStep();
    void LoadStartupScene();
    QAction* AddCommand(QMenu* menu, const char* name, const QString& caption, int help,
                        const QKeySequence& shortcut, std::function<void()> handler);
    void ClampTreeWidth(int width);
    // Editing helpers.
    void EnablePaste(bool copy, bool reference);
    void MoveNode(TTreeNode* node, TTreeNode* parent, int index);
    void DeleteTreeNode(TTreeNode* node);
    // The last child of frameNode that stands for object, if any.
    TTreeNode* NewestChildFor(TTreeNode* frameNode, IDirect3DRMObject* object);
    void SelectNewNode(TTreeNode* frameNode, IDirect3DRMObject* object);

    QWidget* client_ = nullptr;  // the row of panels, tree, splitter and view
    HelpWindow* help_ = nullptr;
    QMetaObject::Connection treeChange_;
    bool closed_ = false;
};
