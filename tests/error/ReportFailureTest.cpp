/*
 * Tests ReportFailure and FailureMessage. The fixture installs a ScriptedUi that records each
 * question and replies from queued answers. ReportFailure is checked for its box text, its single
 * stderr trace line and ending the process on Yes. FailureMessage is checked for its size limit
 * and its cut.
 */
#include "error/ReportFailure.h"

#include <gtest/gtest.h>

#include "error/ScriptedUi.h"

namespace {
// Installs a ScriptedUi for one test and restores the previous UI after it.
class ReportFailureTest : public ::testing::Test {
protected:
    // SetUi returns the UI it replaces; TearDown puts that back so later tests do not see this
    // fixture's ScriptedUi.
    void SetUp() override { previous_ = SetUi(&ui); }
    void TearDown() override { SetUi(previous_); }
    ScriptedUi ui;

private:
    TUi* previous_ = nullptr;
};
}  // namespace

TEST_F(ReportFailureTest, NoShowsTheMessageAndReturns) {
    ui.messageAnswers.push_back(TMsgResult::No);
    testing::internal::CaptureStderr();
    // The name and number arguments form the "_Clear (6)" prefix, and E_FAIL is named
    // DDERR_GENERIC.
    ReportFailure("_Clear", 6, E_FAIL, "IPar->GetLights(&ILights)");
    const std::string err = testing::internal::GetCapturedStderr();

    ASSERT_EQ(ui.asked.size(), 1u);
    const ScriptedUi::Question& q = ui.asked[0];
    EXPECT_EQ(q.text, "_Clear (6): DDERR_GENERIC\nIPar->GetLights(&ILights)\n"
                      "Do you want to abort execution?");
    EXPECT_EQ(q.caption, "HRESULT Failure");
    EXPECT_EQ(q.buttons, TMsgButtons::YesNo);
    EXPECT_EQ(q.icon, TMsgIcon::Warning);
    // One trace line holding the whole message.
    EXPECT_EQ(err, "HRESULT failure: _Clear (6): DDERR_GENERIC | IPar->GetLights(&ILights) | "
                   "Do you want to abort execution?\n");
}

TEST_F(ReportFailureTest, SystemMessageLineBreakStaysInTheBoxButNotInTheTrace) {
    testing::internal::CaptureStderr();
    // This code's system message ends in \r\n, so the box shows that ending followed by the usual
    // newline.
    ReportFailure("_Vport", 14, static_cast<HRESULT>(0x80070002u), "x");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_EQ(ui.asked[0].text, "_Vport (14): The system cannot find the file specified.\r\n\n"
                                "x\nDo you want to abort execution?");
    // In the trace, the carriage return is gone and the only newline ends the line.
    EXPECT_EQ(err.find('\r'), std::string::npos);
    EXPECT_EQ(err.find('\n'), err.size() - 1);
}

TEST_F(ReportFailureTest, YesEndsTheProcessAtOnceWithCodeZero) {
    // EXPECT_EXIT runs the block in a child process. If ReportFailure returned, the child would
    // print and exit with 3 and miss the expected code 0. The regex escapes the parentheses of the
    // prefix.
    EXPECT_EXIT(
        {
            ui.messageAnswers.push_back(TMsgResult::Yes);
            ReportFailure("_Wraps", 27, D3DRMERR_BADOBJECT, "IWrap->Apply(IObject)");
            std::fprintf(stderr, "returned\n");  // must not be reached
            std::exit(3);
        },
        testing::ExitedWithCode(0), "_Wraps \\(27\\): D3DRMERR_BADOBJECT");
}

TEST(FailureMessage, NeverOverflowsAndKeepsTheQuestion) {
    const std::string question = "\nDo you want to abort execution?";
    const struct {
        const char* label;
        std::size_t expressionLength;
    } kCases[] = {{"fits exactly", 0}, {"one over", 1}, {"far over", 5000}};
    // The fixed part "S (1): DDERR_GENERIC\n" plus the question is the base.
    const std::size_t base = FailureMessage("S", 1, E_FAIL, "").size();
    for (const auto& c : kCases) {
        // With expressionLength 0, the message is exactly kFailureMessageSize - 1 bytes long; any
        // extra byte forces a cut.
        std::string expression(kFailureMessageSize - 1 - base + c.expressionLength, 'x');
        std::string message = FailureMessage("S", 1, E_FAIL, expression.c_str());
        EXPECT_LE(message.size(), kFailureMessageSize - 1) << c.label;
        EXPECT_EQ(message.substr(message.size() - question.size()), question) << c.label;
        EXPECT_EQ(message.rfind("S (1): DDERR_GENERIC\n", 0), 0u) << c.label;
        const bool cut = c.expressionLength > 0;
        // A cut expression ends in "..." before its newline, so "x...\n" appears only when a cut
        // was needed.
        EXPECT_EQ(message.find("x...\n") != std::string::npos, cut) << c.label;
    }
}

TEST(FailureMessage, CutsAtACharacterBoundaryAndAcceptsNulls) {
    std::string expression;
    for (int i = 0; i < 600; ++i) expression += "\xC3\xA9";  // "é", two bytes each
    std::string message = FailureMessage(nullptr, 1, E_FAIL, expression.c_str());
    const std::size_t cut = message.find("...");
    ASSERT_NE(cut, std::string::npos);
    // The byte before the cut ends a two-byte character.
    EXPECT_EQ(static_cast<unsigned char>(message[cut - 1]), 0xA9u);
    // A null first argument and a null expression act as empty text: the message starts with a
    // space, and the expression line is empty.
    EXPECT_EQ(FailureMessage(nullptr, -2, 0, nullptr),
              " (-2): No Errors\n\nDo you want to abort execution?");
}
