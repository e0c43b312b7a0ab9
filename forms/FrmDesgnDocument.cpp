// The main window's document: file name, modified flag, caption, the save
// prompt, New, Save Scene (the writing itself is in FrmDesgnSave.cpp), Exit.
#include <QCloseEvent>

#include "d3dvcs/TD3dView.h"
#include "error/Exceptions.h"
#include "error/TUi.h"
#include "forms/FrmDesgn.h"
#include "forms/TSelectionSink.h"
#include "forms/TTreeView.h"
#include "scene/Clear.h"

namespace {

constexpr std::size_t kCaptionSize = 260;  // characters, terminator included
const char* kUntitled = "Untitled";

// Everything after the last path delimiter or drive colon.
std::string FilePart(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Drops whole UTF-8 characters from the front of text until it has at most
// max bytes.
std::string KeepTail(const std::string& text, std::size_t max) {
    if (text.size() <= max) return text;
    std::size_t start = text.size() - max;
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
    return text.substr(start);
}

}  // namespace

std::string TDesignForm::CaptionFor(const std::string& title, const std::string& fileName,
                                    bool modified) {
    const std::string mark = modified && fileName != kUntitled ? " [Modified]" : "";
    const std::string head = title + " - ";
    std::string file = FilePart(fileName);
    const std::size_t limit = kCaptionSize - 1;
    // A name too long for the caption keeps its end, where names differ,
    // behind "..."; the title and the modified mark always show.
    if (head.size() + file.size() + mark.size() > limit) {
        const std::size_t room = limit > head.size() + mark.size() + 3
                                     ? limit - head.size() - mark.size() - 3
                                     : 0;
        file = "..." + KeepTail(file, room);
    }
    std::string caption = head + file + mark;
    if (caption.size() > limit) caption.resize(limit);
    return caption;
}

void TDesignForm::SetDocument(const std::string& name, bool modified) {
    FileName = name;
    Modified = modified;
    setWindowTitle(QString::fromStdString(CaptionFor(kApplicationTitle, FileName, Modified)));
}

void TDesignForm::SetModified() {
    if (!Modified) SetDocument(FileName, true);
}

void TDesignForm::Update() {
    if (D3dView) D3dView->Tick();
    SetModified();
}

void TDesignForm::QuerySave() {
    if (!Modified) return;
    switch (Ui().MessageBox("Save changes to \"" + FileName + "\"", "Modified",
                            TMsgButtons::YesNoCancel, TMsgIcon::None)) {
    case TMsgResult::Yes:
        cmdSaveSceneClick();
        // The user asked for the changes to be kept: when they were not
        // saved (the file dialog was cancelled, or the save failed) the
        // command that asked stops instead of discarding them.
        if (Modified) throw EAbort();
        return;
    case TMsgResult::No: return;
    default: throw EAbort();
    }
}

void TDesignForm::cmdSaveSceneClick() {
    if (FileName == kUntitled) cmdSaveSceneAsClick();
    else SaveScene(FileName);
}

void TDesignForm::cmdSaveSceneAsClick() {
    TFileRequest request;
    request.title = "Save Scene As";
    request.filter = "X files (*.x)|*.x";
    request.defaultExt = "*.x";
    if (Ui().SaveFile(request)) SaveScene(request.fileName);
}

void TDesignForm::cmdFileNewClick() {
    QuerySave();
    ISelFace = nullptr;
    SetSelBuilder(nullptr);
    ISelFrame = nullptr;
    // A texture selected in the tree goes with the tree, or the next
    // redraw would hand it to the texture dialog again.
    ISelTexture = nullptr;
    // The nodes point into what is about to go: drop them first, so that no
    // repaint (say, behind a failure prompt) meets a freed object.
    AttachTreeChange(false);
    Tree->clear();
    ClipNode = nullptr;
    if (IScene) {
        ClearFrame(IScene.Get());
        IScene->SetName("The_Scene");
        // A scene frame promoted from an opened file keeps that file's
        // placement otherwise, and the next file would open displaced.
        const D3DRMMATRIX4D identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        IScene->AddTransform(D3DRMCOMBINE_REPLACE, identity);
    }
    for (TSelectionSink* sink : {MaterialForm, WrapForm, TextureForm})
        if (sink) sink->SetObject(nullptr);
    RebuildTree();
    if (D3dView) D3dView->Tick();
    SetDocument(kUntitled, false);
}

void TDesignForm::cmdFileExitClick() { close(); }

bool TDesignForm::FormCloseQuery() {
    try {
        QuerySave();
    } catch (...) {
        return false;
    }
    return true;
}

void TDesignForm::FormClose() {
    if (closed_) return;
    closed_ = true;
    if (D3dView) D3dView->OnRedraw = nullptr;
    // The tree's nodes point into the scene that is emptied now.
    AttachTreeChange(false);
    Tree->clear();
    ClipNode = nullptr;
    if (IScene) ClearFrame(IScene.Get());
    IScene = nullptr;
}

void TDesignForm::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}
