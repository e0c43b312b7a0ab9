// The headlight: View > Headlight, the light following what the scene
// holds, and scenes with lights of their own rendered as before.
#include <QAction>
#include <QMenu>

#include "FormFixture.h"
#include "xfile/SceneWriter.h"

namespace {

QImage Rendered(TDesignForm& f) {
    f.D3dView->Redraw();
    return f.D3dView->PresentedImage();
}

}  // namespace

TEST_F(FormTest, HeadlightItemSwitchesTheLightWithoutChangingTheDocument) {
    WriteFile("Default.x", kOneFrameFile);
    TDesignForm& f = MakeForm();
    QAction* item = f.cmdHeadlight;
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(f.mnuView->actions().contains(item));
    EXPECT_EQ(item->text(), "&Headlight");
    EXPECT_EQ(item->property("helpContext").toInt(), 140);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(item->isCheckable());
    EXPECT_TRUE(item->isChecked());

    // The file holds no light: the headlight lights it from the start.
    const QImage lit = Rendered(f);
    EXPECT_TRUE(f.D3dView->HeadlightLit());
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(f.D3dView->HeadlightEnabled());
    EXPECT_FALSE(f.D3dView->HeadlightLit());
    EXPECT_NE(Rendered(f), lit);
    item->trigger();
    EXPECT_TRUE(f.D3dView->HeadlightLit());
    EXPECT_EQ(Rendered(f), lit);
    EXPECT_FALSE(f.Modified);
    EXPECT_TRUE(ui.asked.empty());
}

TEST_F(FormTest, HeadlightGoesWhenTheSceneGetsALightAndComesBackWhenItIsDeleted) {
    WriteFile("Default.x", kOneFrameFile);
    TDesignForm& f = MakeForm();
    f.Tree->setCurrentItem(NodeNamed("Box"));
    // An ambient light lights every face alike: the headlight stays.
    f.cmdNewAmbient->trigger();
    EXPECT_TRUE(f.D3dView->HeadlightLit());
    f.Tree->setCurrentItem(NodeNamed("Box"));
    f.cmdNewPoint->trigger();
    EXPECT_FALSE(f.D3dView->HeadlightLit());
    // The tree shows the new light and nothing of the headlight.
    EXPECT_EQ(Captions(NodeNamed("Box")).size(), 3);

    ui.messageAnswers = {TMsgResult::Ok};
    f.cmdDelete->trigger();  // the new light is selected
    ASSERT_EQ(Captions(NodeNamed("Box")).size(), 2);
    EXPECT_TRUE(f.D3dView->HeadlightLit());
    // Never saved: the scene's file holds the ambient light only.
    std::string text;
    ASSERT_EQ(WriteSceneText(f.IScene.Get(), D3DRMXOFSAVE_ALL, true, &text), D3DRM_OK);
    std::size_t records = 0;
    for (std::size_t at = text.find("QR_Light "); at != std::string::npos; at = text.find("QR_Light ", at + 1))
        ++records;
    EXPECT_EQ(records, 1u) << text;
}

TEST_F(FormTest, SceneWithLightsOfItsOwnRendersTheSameWithAndWithoutTheHeadlight) {
    TDesignForm& f = MakeForm();
    f.OpenScene(QUORREL_SOURCE_DIR "/samples/Default.x");
    ASSERT_EQ(f.windowTitle(), "Quorrel - Default.x");
    ASSERT_TRUE(f.D3dView->HeadlightEnabled());
    const QImage on = Rendered(f);
    EXPECT_FALSE(f.D3dView->HeadlightLit());
    f.cmdHeadlight->trigger();
    const QImage off = Rendered(f);
    ASSERT_FALSE(on.isNull());
    EXPECT_TRUE(on == off);
}
