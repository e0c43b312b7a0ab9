#pragma once
// A main window started in a fresh temporary directory (so "Default.x" is
// there only when a test writes it), with the scripted UI answering.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "d3dvcs/TD3dView.h"
#include "error/ScriptedUi.h"
#include "forms/FrmDesgn.h"
#include "forms/TStatusBar.h"
#include "forms/TTreeNode.h"
#include "forms/TTreeView.h"
#include "scene/Clear.h"

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        oldDir_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        previousUi_ = SetUi(&ui);
    }
    void TearDown() override {
        form.reset();
        QDir::setCurrent(oldDir_);
        SetUi(previousUi_);
    }
    TDesignForm& MakeForm() {
        form = std::make_unique<TDesignForm>();
        form->resize(800, 600);
        form->show();
        return *form;
    }
    void WriteFile(const QString& name, const char* text) {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // Engine objects made with the form's root object; the caller's reference.
    RefPtr<IDirect3DRMFrame> NewFrame(IDirect3DRMFrame* parent, const char* name) {
        RefPtr<IDirect3DRMFrame> f;
        form->IRM->CreateFrame(parent, f.Put());
        f->SetName(name);
        return f;
    }
    RefPtr<IDirect3DRMMeshBuilder> NewBuilder(const char* name, float size = 1) {
        RefPtr<IDirect3DRMMeshBuilder> b;
        form->IRM->CreateMeshBuilder(b.Put());
        b->SetName(name);
        b->AddVertex(-size, -size, -size);
        b->AddVertex(size, -size, -size);
        b->AddVertex(0, size, size);
        const DWORD face[3] = {0, 1, 2};
        b->AddFaceIndices(3, face, nullptr, nullptr);
        return b;
    }
    RefPtr<IDirect3DRMLight> NewLight(D3DRMLIGHTTYPE type, const char* name) {
        RefPtr<IDirect3DRMLight> l;
        form->IRM->CreateLightRGB(type, 1, 1, 1, l.Put());
        l->SetName(name);
        return l;
    }
    // The node whose caption is name (first in tree order), or null.
    TTreeNode* NodeNamed(const QString& name) {
        for (TTreeNode* n : form->Tree->NodesFrom(nullptr))
            if (n->text(0) == name) return n;
        return nullptr;
    }
    QStringList Captions(QTreeWidgetItem* parent) {
        QStringList out;
        for (int i = 0; i < parent->childCount(); ++i) out << parent->child(i)->text(0);
        return out;
    }

    ScriptedUi ui;
    std::unique_ptr<TDesignForm> form;

private:
    QTemporaryDir dir_;
    QString oldDir_;
    TUi* previousUi_ = nullptr;
};

// A text X file: one frame "Box" holding a mesh "BoxMesh".
inline const char* kOneFrameFile = R"(xof 0302txt 0064
Frame Box {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,5,1;; }
  Mesh BoxMesh {
    4; -1;-1;-1;, 1;-1;-1;, 0;1;-1;, 0;0;1;;
    8; 3;0,1,2;, 3;0,2,1;, 3;0,1,3;, 3;0,3,1;, 3;1,2,3;, 3;1,3,2;, 3;2,0,3;, 3;2,3,0;;
  }
}
)";

// Two top-level frames.
inline const char* kTwoFrameFile = R"(xof 0302txt 0064
Frame Left {
  Mesh LeftMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }
}
Frame Right {
  Mesh RightMesh { 3; 0;0;1;, 1;0;1;, 0;1;1;; 1; 3;0,1,2;; }
}
)";
