#pragma once
// A main window holding a small scene for the editing commands:
//   The_Scene: light Sun, builder Body, texture Decal
//     Arm: builder Hand
//       Finger: Body again (shared)
//     Leg: light Lamp
#include <QAction>

#include "FormFixture.h"
#include "TreeMirror.h"

class EditTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        MakeForm();
        IDirect3DRMFrame* scene = form->IScene.Get();
        sun = NewLight(D3DRMLIGHT_DIRECTIONAL, "Sun");
        scene->AddLight(sun.Get());
        body = NewBuilder("Body");
        scene->AddVisual(body.Get());
        WriteFile("decal.ppm", "P3 1 1 255 255 0 0\n");
        ASSERT_EQ(form->IRM->LoadTexture(Path("decal.ppm").toStdString().c_str(), decal.Put()),
                  D3DRM_OK);
        decal->SetName("Decal");
        scene->AddVisual(decal.Get());
        arm = NewFrame(scene, "Arm");
        hand = NewBuilder("Hand");
        arm->AddVisual(hand.Get());
        finger = NewFrame(arm.Get(), "Finger");
        finger->AddVisual(body.Get());
        leg = NewFrame(scene, "Leg");
        lamp = NewLight(D3DRMLIGHT_POINT, "Lamp");
        leg->AddLight(lamp.Get());
        form->RebuildTree();
    }

    // The tree shows exactly what the engine holds.
    void ExpectMirrors() {
        ASSERT_EQ(form->Tree->topLevelItemCount(), 1);
        EXPECT_EQ(DescribeNode(form->Tree->topLevelItem(0)),
                  DescribeEngine(form->IScene.Get(), form->D3dView->ICamera.Get()));
    }
    void Select(const QString& caption) {
        TTreeNode* node = NodeNamed(caption);
        ASSERT_NE(node, nullptr) << caption.toStdString();
        form->Tree->setCurrentItem(node);
    }
    // The caption of every child of the node named caption.
    QStringList ChildrenOf(const QString& caption) { return Captions(NodeNamed(caption)); }
    // Captions of the "Delete" questions and failure prompts asked so far.
    std::vector<std::string> MessageCaptions() const {
        std::vector<std::string> out;
        for (const auto& q : ui.AskedOf(ScriptedUi::Kind::Message)) out.push_back(q.caption);
        return out;
    }

    RefPtr<IDirect3DRMLight> sun, lamp;
    RefPtr<IDirect3DRMMeshBuilder> body, hand;
    RefPtr<IDirect3DRMTexture> decal;
    RefPtr<IDirect3DRMFrame> arm, finger, leg;
};
