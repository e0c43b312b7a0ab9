// File > Open: a mesh, a frame hierarchy or a texture into the selected
// frame, and a whole scene in place of the document.
#include <QFileInfo>

#include "d3dvcs/TD3dView.h"
#include "engine/XofError.h"
#include "error/Exceptions.h"
#include "error/HResultText.h"
#include "error/ReportFailure.h"
#include "error/TUi.h"
#include "forms/FrmDesgn.h"
#include "forms/TStatusBar.h"
#include "forms/TTreeNode.h"
#include "forms/TTreeView.h"
#include "scene/Clear.h"
#include "scene/TextureCallback.h"
#include "xfile/SceneReader.h"

namespace {

const char* kXFilter = "X files (*.x)|*.x";
const char* kXExt = "*.x";

// Asks for a file to open; false when the user cancelled.
bool AskOpenFile(const char* title, const char* filter, const char* defaultExt, std::string* fileName) {
    TFileRequest request;
    request.title = title;
    request.fileName = "";
    request.filter = filter;
    request.defaultExt = defaultExt;
    if (!Ui().OpenFile(request)) return false;
    *fileName = request.fileName;
    return true;
}

// The load failure box: the prefix, the result's name and, when the reader
// gave one, its reason (which names the line or offset).
void ShowLoadError(const std::string& prefix, HRESULT hr) {
    std::string text = prefix + HResultText(hr);
    if (!LastXofError().empty()) text += "\n" + LastXofError();
    Ui().MessageBox(text, "Load error", TMsgButtons::Ok, TMsgIcon::Warning);
}

// The file's name without its folder and without its extension.
std::string BaseName(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\:");
    const std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
    const std::size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// While a file loads, textures it names are also looked for in its own
// folder and in the "Textures" folder beside it, after the search path; the
// search path is given back afterwards.
class TSearchPathBeside {
public:
    TSearchPathBeside(IDirect3DRM* rm, const std::string& fileName) : rm_(rm) {
        DWORD size = 0;
        if (!rm_ || FAILED(rm_->GetSearchPath(&size, nullptr))) return;
        std::string path(size, '\0');
        if (FAILED(rm_->GetSearchPath(&size, path.data()))) return;
        saved_ = path.c_str();
        const QString folder = QFileInfo(QString::fromStdString(fileName)).absolutePath();
        for (const QString& f : {folder, folder + "/Textures"}) rm_->AddSearchPath(f.toStdString().c_str());
        restore_ = true;
    }
    ~TSearchPathBeside() {
        if (restore_) rm_->SetSearchPath(saved_.c_str());
    }
    TSearchPathBeside(const TSearchPathBeside&) = delete;
    TSearchPathBeside& operator=(const TSearchPathBeside&) = delete;

private:
    IDirect3DRM* rm_;
    std::string saved_;
    bool restore_ = false;
};

bool IsEmptyFrame(IDirect3DRMFrame* frame) {
    RefPtr<IDirect3DRMFrameArray> children;
    RefPtr<IDirect3DRMVisualArray> visuals;
    RefPtr<IDirect3DRMLightArray> lights;
    return SUCCEEDED(frame->GetChildren(children.Put())) && children && children->GetSize() == 0 &&
           SUCCEEDED(frame->GetVisuals(visuals.Put())) && visuals && visuals->GetSize() == 0 &&
           SUCCEEDED(frame->GetLights(lights.Put())) && lights && lights->GetSize() == 0;
}

// Runs the load step of a command: an exception inside is shown and the
// command still runs its closing steps.
void Guarded(const std::function<void()>& load) {
    try {
        load();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Ui().ShowException(e.what());
    }
}

}  // namespace

void TDesignForm::ShowStatus(const QString& text) {
    StatBar->SetSimplePanel(true);
    StatBar->SetSimpleText(text);
    StatBar->repaint();
}

void TDesignForm::EndLoadOrSave(bool tick) {
    if (tick && D3dView) D3dView->Tick();
    StatBar->SetSimpleText("");
    StatBar->repaint();
    // Without a tick nothing redraws the view after the command: Qt keeps
    // the window's pixels while its dialogs cover it, so no paint follows
    // them. The view's paint brings the status bars back to the selection.
    if (!tick && D3dView) D3dView->update();
}

void TDesignForm::cmdOpenMeshClick() {
    TTreeNode* target = SelectedFrameNode();
    if (!target) return;
    std::string fileName;
    if (!AskOpenFile("Open Mesh", kXFilter, kXExt, &fileName)) return;
    ShowStatus("Opening Mesh...");
    Guarded([&] {
        RefPtr<IDirect3DRMMeshBuilder> builder;
        LastResult = IRM->CreateMeshBuilder(builder.Put());
        if (SUCCEEDED(LastResult)) {
            TSearchPathBeside textures(IRM, fileName);
            LastResult = builder->Load(fileName.c_str(), nullptr, D3DRMLOAD_FROMFILE,
                                       LoadTextureCallback, nullptr);
        }
        if (FAILED(LastResult)) {
            ShowLoadError("Could't load mesh\nHRESULT = ", LastResult);
            return;
        }
        auto* frame = static_cast<IDirect3DRMFrame*>(target->Data());
        frame->AddVisual(builder.Get());
        builder->SetName(BaseName(fileName).c_str());
        // The node goes where a rebuilt tree shows the mesh, after the
        // frame's visuals and before its child frames.
        SyncFrameNode(target);
        target->setExpanded(true);
        SelectNewNode(target, builder.Get());
        SetModified();
    });
    EndLoadOrSave(true);
}

void TDesignForm::cmdOpenFrameClick() {
    TTreeNode* target = SelectedFrameNode();
    if (!target) return;
    std::string fileName;
    if (!AskOpenFile("Open Frame", kXFilter, kXExt, &fileName)) return;
    ShowStatus("Opening Frame...");
    Guarded([&] {
        const TMsgResult answer = Ui().MessageBox(
            "The file may contain objects with names used in this scene.\n Do you want to load "
            "them as reference?",
            "Open frame option", TMsgButtons::YesNo, TMsgIcon::Question);
        const D3DRMLOADOPTIONS options =
            D3DRMLOAD_FROMFILE | (answer == TMsgResult::Yes ? D3DRMLOAD_INSTANCEBYREFERENCE
                                                            : D3DRMLOAD_INSTANCEBYCOPYING);
        auto* frame = static_cast<IDirect3DRMFrame*>(target->Data());
        TSearchPathBeside textures(IRM, fileName);
        LastResult = frame->Load(fileName.c_str(), nullptr, options, LoadTextureCallback, nullptr);
        if (FAILED(LastResult)) {
            ShowLoadError("Could't load frame\nHRESULT = ", LastResult);
            return;
        }
        SetModified();
        RebuildTree();
    });
    EndLoadOrSave(true);
}

void TDesignForm::cmdOpenTextureClick() {
    TTreeNode* target = SelectedFrameNode();
    if (!target) return;
    std::string fileName;
    if (!AskOpenFile("Open Texture", "Texture files (*.ppm; *.bmp)|*.ppm; *.bmp", "*.bmp; *.ppm",
                     &fileName))
        return;
    ShowStatus("Opening Texture...");
    bool ended = false;
    Guarded([&] {
        RefPtr<IDirect3DRMTexture> texture;
        LastResult = IRM->LoadTexture(fileName.c_str(), texture.Put());
        if (FAILED(LastResult)) {
            Ui().MessageBox("Could't load texture", "Load error", TMsgButtons::Ok, TMsgIcon::Warning);
            return;
        }
        auto* frame = static_cast<IDirect3DRMFrame*>(target->Data());
        const HRESULT hr = frame->AddVisual(texture.Get());
        if (FAILED(hr)) {
            ReportFailure(".\\FRMDESGN\\_Loaders", 164, hr, "Iparent->AddVisual(IRMTexture)");
            ended = true;
            return;
        }
        SyncFrameNode(target);
        if (TTreeNode* node = NewestChildFor(target, texture.Get())) Tree->setCurrentItem(node);
        SetModified();
    });
    // After a reported failure the command stops without rendering, but
    // the status text does not outlive it.
    EndLoadOrSave(!ended);
}

void TDesignForm::cmdOpenSceneClick() {
    std::string fileName;
    if (!AskOpenFile("Open Scene", kXFilter, kXExt, &fileName)) return;
    OpenScene(fileName);
}

void TDesignForm::OpenScene(const std::string& fileName) {
    cmdFileNewClick();
    if (!IScene) return;
    ShowStatus("Opening Scene...");
    Guarded([&] {
        IScene->SetName("");
        TSearchPathBeside textures(IRM, fileName);
        LastResult = LoadSceneFile(IScene.Get(), fileName.c_str(), LoadTextureCallback);
        if (FAILED(LastResult)) {
            // The engine's load is all or nothing: when nothing came in,
            // the scene is the empty one New left, under its name, which
            // the tree shows behind the message too.
            if (IsEmptyFrame(IScene.Get())) IScene->SetName("The_Scene");
            ShowLoadError("Could't load scene\nHRESULT = ", LastResult);
        } else {
            RefPtr<IDirect3DRMFrameArray> children;
            if (SUCCEEDED(IScene->GetChildren(children.Put())) && children &&
                children->GetSize() == 1) {
                RefPtr<IDirect3DRMFrame> child;
                if (SUCCEEDED(children->GetElement(0, child.Put())) && child)
                    IScene = std::move(child);
            }
            SetDocument(fileName, false);
        }
        RebuildTree();
        FitCamera(IScene.Get(), Vport ? Vport->IRMVport.Get() : nullptr, 1);
    });
    EndLoadOrSave(true);
}
