/*
 * Tests ScriptedUi, which answers message boxes, file dialogs and colour pickers from queues
 * filled beforehand and records every question in asked, together with the global Ui() and SetUi
 * accessors. With empty queues it answers the way a user who cancels would, and it changes no
 * in/out argument. With filled queues each kind of dialog takes answers from its own queue in
 * order. Every question is recorded whether or not it got an answer.
 */
#include "error/ScriptedUi.h"

#include <gtest/gtest.h>

#include "error/Exceptions.h"

TEST(ScriptedUi, EmptyQueuesAnswerLikeAUserWhoCancels) {
    ScriptedUi ui;
    // Each button set maps to its cancelling answer: Ok when Ok is the only button, Cancel when
    // there is one, otherwise No.
    const struct {
        TMsgButtons buttons;
        TMsgResult answer;
    } kCases[] = {{TMsgButtons::Ok, TMsgResult::Ok},
                  {TMsgButtons::OkCancel, TMsgResult::Cancel},
                  {TMsgButtons::YesNo, TMsgResult::No},
                  {TMsgButtons::YesNoCancel, TMsgResult::Cancel}};
    for (const auto& c : kCases)
        EXPECT_EQ(ui.MessageBox("t", "c", c.buttons, TMsgIcon::None), c.answer);
    // A refused file dialog must leave the fileName passed in untouched.
    TFileRequest request{"Open", "start.x", "X files (*.x)|*.x", "x", 1};
    EXPECT_FALSE(ui.OpenFile(request));
    EXPECT_EQ(request.fileName, "start.x");
    std::uint32_t color = 0x123456;
    EXPECT_FALSE(ui.ChooseColor(color));
    EXPECT_EQ(color, 0x123456u);
    // Four message boxes, one file dialog and one colour picker make six recorded questions,
    // although none was answered.
    EXPECT_EQ(ui.asked.size(), 6u);
}

TEST(ScriptedUi, AnswersInOrderAndRecordsTheQuestions) {
    ScriptedUi ui;
    ui.messageAnswers = {TMsgResult::Yes, TMsgResult::Cancel};
    // A queued std::nullopt counts as the user cancelling that dialog.
    ui.fileAnswers = {std::string("/tmp/a.x"), std::nullopt};
    ui.colorAnswers = {0xFF0000u};

    EXPECT_EQ(ui.MessageBox("Save?", "Quorrel", TMsgButtons::YesNoCancel, TMsgIcon::Question),
              TMsgResult::Yes);
    TFileRequest save{"Save Scene", "", "X files (*.x)|*.x", "x", 1};
    EXPECT_TRUE(ui.SaveFile(save));
    EXPECT_EQ(save.fileName, "/tmp/a.x");
    TFileRequest open{"Open Mesh", "", "", "x", 1};
    // The second file answer is std::nullopt, so this dialog is refused even though the queue
    // still held an item.
    EXPECT_FALSE(ui.OpenFile(open));
    std::uint32_t color = 0;
    EXPECT_TRUE(ui.ChooseColor(color));
    EXPECT_EQ(color, 0xFF0000u);
    // Message answers come from their own queue, so the second message box gets Cancel no matter
    // what the file and colour dialogs took in between.
    EXPECT_EQ(ui.MessageBox("Again?", "Quorrel", TMsgButtons::YesNoCancel, TMsgIcon::Question),
              TMsgResult::Cancel);
    // ShowException is recorded as the sixth question, with the exception's message as its text.
    ui.ShowException(EConvertError::InvalidFloat("1,5").what());

    ASSERT_EQ(ui.asked.size(), 6u);
    EXPECT_EQ(ui.asked[1].kind, ScriptedUi::Kind::SaveFile);
    EXPECT_EQ(ui.asked[1].caption, "Save Scene");
    EXPECT_EQ(ui.AskedOf(ScriptedUi::Kind::Message).size(), 2u);
    EXPECT_EQ(ui.asked[5].text, "'1,5' is not a valid floating point value");
}

TEST(Ui, DefaultIsScriptedAndSetUiRestores) {
    ScriptedUi mine;
    // SetUi returns the interface it replaces, so the test can check that default afterwards.
    TUi* previous = SetUi(&mine);
    EXPECT_EQ(&Ui(), &mine);
    // Passing nullptr brings back the default, which is the previous interface, and returns the
    // one just removed.
    EXPECT_EQ(SetUi(nullptr), &mine);
    EXPECT_EQ(&Ui(), previous);
    // The default answers No to YesNo, just as an empty ScriptedUi does.
    EXPECT_EQ(Ui().MessageBox("q", "c", TMsgButtons::YesNo, TMsgIcon::None), TMsgResult::No);
    EXPECT_EQ(std::string(EConvertError::InvalidInteger("x").what()),
              "'x' is not a valid integer value");
}
