// File > Save: the selected mesh (or the meshes of a frame merged into one),
// the selected frame with its hierarchy, and the scene. Every save first
// confirms the format and options in the save-options dialog; a failed save
// names the path and the reason and leaves the old file as it was.
#include <QDialog>

#include "engine/XofError.h"
#include "error/HResultText.h"
#include "error/TUi.h"
#include "forms/FrmDesgn.h"
#include "forms/FrmSave.h"
#include "forms/TTreeNode.h"
#include "forms/TTreeView.h"
#include "scene/Clear.h"
#include "xfile/SceneWriter.h"

namespace {

// Asks for the file to save to, offering initialName; false when cancelled.
bool AskSaveFile(const char* title, const std::string& initialName, std::string* fileName) {
    TFileRequest request;
    request.title = title;
    request.fileName = initialName;
    request.filter = "X files (*.x)|*.x";
    request.defaultExt = "*.x";
    if (!Ui().SaveFile(request)) return false;
    *fileName = request.fileName;
    return true;
}

void ShowSaveError(const std::string& prefix, HRESULT hr, const std::string& reason) {
    std::string text = prefix + HResultText(hr);
    if (!reason.empty()) text += "\n" + reason;
    Ui().MessageBox(text, "Save error", TMsgButtons::Ok, TMsgIcon::Warning);
}

// After a successful save: what the file could not keep, so that nothing is
// dropped without the user knowing.
void ShowLeftOut(const std::string& fileName, const TSaveReport& report) {
    if (report.leftOut.empty()) return;
    std::string text = "\"" + fileName + "\" was saved without:";
    for (const std::string& item : report.leftOut) text += "\n- " + item;
    Ui().MessageBox(text, "Save", TMsgButtons::Ok, TMsgIcon::Information);
}

}  // namespace

bool TDesignForm::ConfirmSaveOptions() {
    return SaveForm && SaveForm->exec() == QDialog::Accepted;
}

void TDesignForm::cmdSaveMeshClick() {
    TTreeNode* selected = Tree->Selected();
    if (!selected) return;
    std::string fileName;
    if (!AskSaveFile("Save Mesh", selected->text(0).toStdString(), &fileName)) return;
    if (!ConfirmSaveOptions()) return;
    ShowStatus("Saving Mesh...");
    RefPtr<IDirect3DRMMeshBuilder> builder;
    if (IsBuilder(selected->Data())) {
        builder = RefPtr<IDirect3DRMMeshBuilder>(static_cast<IDirect3DRMMeshBuilder*>(selected->Data()));
    } else if (TTreeNode* frameNode = SelectedFrameNode()) {
        // One builder merging the meshes of the frame and all below it.
        LastResult = IRM->CreateMeshBuilder(builder.Put());
        if (SUCCEEDED(LastResult))
            LastResult = builder->AddFrame(static_cast<IDirect3DRMFrame*>(frameNode->Data()));
        if (FAILED(LastResult)) {
            ShowSaveError("Could't save mesh\nHRESULT = ", LastResult, "");
            builder = nullptr;
        }
    }
    if (builder) {
        LastResult = builder->Save(fileName.c_str(), SaveForm->Format(), SaveForm->Options());
        if (FAILED(LastResult)) ShowSaveError("Could't save mesh\nHRESULT = ", LastResult, LastXofError());
    }
    EndLoadOrSave(false);
}

void TDesignForm::cmdSaveFrameClick() {
    TTreeNode* node = SelectedFrameNode();
    if (!node) return;
    std::string fileName;
    if (!AskSaveFile("Save Frame", Tree->Selected()->text(0).toStdString(), &fileName)) return;
    if (!ConfirmSaveOptions()) return;
    ShowStatus("Saving Frame...");
    TSaveReport report;
    LastResult = SaveFrameFile(static_cast<IDirect3DRMFrame*>(node->Data()), fileName.c_str(),
                               SaveForm->Format(), SaveForm->Options(), &report);
    EndLoadOrSave(false);
    if (FAILED(LastResult)) ShowSaveError("Could't save frame\nHRESULT = ", LastResult, report.message);
    else ShowLeftOut(fileName, report);
}

bool TDesignForm::SaveScene(const std::string& fileName) {
    if (!ConfirmSaveOptions()) return false;
    ShowStatus("Saving Scene...");
    TSaveReport report;
    LastResult = SaveSceneFile(IScene.Get(), fileName.c_str(), SaveForm->Format(), SaveForm->Options(),
                               &report);
    const bool saved = SUCCEEDED(LastResult);
    if (saved) SetDocument(fileName, false);
    EndLoadOrSave(false);
    if (!saved) ShowSaveError("Could't save scene\nHRESULT = ", LastResult, report.message);
    else ShowLeftOut(fileName, report);
    return saved;
}
