#pragma once
// A TUi for tests and for running without a display: it answers every
// question from queues filled beforehand and records what was asked. An
// empty queue answers as a user who cancels: Cancel where the buttons offer
// it, else No, else Ok; no file; no colour.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "error/TUi.h"

class ScriptedUi : public TUi {
public:
    enum class Kind { Message, OpenFile, SaveFile, Color, Exception };
    struct Question {
        Kind kind = Kind::Message;
        std::string text;     // message or exception text
        std::string caption;  // message caption, or file dialog title
        TMsgButtons buttons = TMsgButtons::Ok;
        TMsgIcon icon = TMsgIcon::None;
        TFileRequest request;  // file dialogs: the request as it came in
        std::uint32_t color = 0;
    };

    // Answers, consumed front first.
    std::deque<TMsgResult> messageAnswers;
    std::deque<std::optional<std::string>> fileAnswers;  // nullopt: cancelled
    std::deque<std::optional<std::uint32_t>> colorAnswers;
    // Every question, in order.
    std::vector<Question> asked;
    // Called as each message box would show, to look at the program while
    // the box is up.
    std::function<void(const Question&)> onMessage;

    TMsgResult MessageBox(const std::string& text, const std::string& caption,
                          TMsgButtons buttons, TMsgIcon icon) override;
    bool OpenFile(TFileRequest& request) override;
    bool SaveFile(TFileRequest& request) override;
    bool ChooseColor(std::uint32_t& color) override;
    void ShowException(const std::string& message) override;
    // std::_Exit: no destructors, no atexit handlers, no flushing of streams.
    [[noreturn]] void Terminate(int exitCode) override;

    // The questions of one kind, in order.
    std::vector<Question> AskedOf(Kind kind) const;

private:
    bool AnswerFile(Kind kind, TFileRequest& request);
};
