/*
 * Implements the scripted TUi. Each call appends a Question to asked before it answers, so tests
 * see every question even when no answer is queued. Message boxes take answers from
 * messageAnswers, file dialogs from fileAnswers and colour choosers from colorAnswers. A queued
 * nullopt counts as a cancel.
 */
#include "error/ScriptedUi.h"

#include <cstdlib>

TMsgResult ScriptedUi::MessageBox(const std::string& text, const std::string& caption,
                                  TMsgButtons buttons, TMsgIcon icon) {
    Question q;
    q.kind = Kind::Message;
    q.text = text;
    q.caption = caption;
    q.buttons = buttons;
    q.icon = icon;
    asked.push_back(std::move(q));
    // The hook runs after the question is recorded and before an answer is taken, so it sees the
    // question in asked and the answer queue untouched.
    if (onMessage) onMessage(asked.back());
    if (!messageAnswers.empty()) {
        TMsgResult answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }
    // With no queued answer, a YesNo box gets No. This makes ReportFailure return instead of
    // ending the process.
    switch (buttons) {
    case TMsgButtons::Ok: return TMsgResult::Ok;
    case TMsgButtons::YesNo: return TMsgResult::No;
    case TMsgButtons::OkCancel:
    case TMsgButtons::YesNoCancel: return TMsgResult::Cancel;
    }
    // This line is reached only for a value outside the four enumerators.
    return TMsgResult::Cancel;
}

bool ScriptedUi::AnswerFile(Kind kind, TFileRequest& request) {
    Question q;
    q.kind = kind;
    q.caption = request.title;
    // The request is recorded as it arrived, before fileName is overwritten.
    q.request = request;
    asked.push_back(std::move(q));
    if (fileAnswers.empty()) return false;
    std::optional<std::string> answer = std::move(fileAnswers.front());
    fileAnswers.pop_front();
    // On a cancel, request is left exactly as it came in.
    if (!answer) return false;
    request.fileName = *answer;
    return true;
}

bool ScriptedUi::OpenFile(TFileRequest& request) { return AnswerFile(Kind::OpenFile, request); }

bool ScriptedUi::SaveFile(TFileRequest& request) { return AnswerFile(Kind::SaveFile, request); }

bool ScriptedUi::ChooseColor(std::uint32_t& color) {
    Question q;
    q.kind = Kind::Color;
    q.color = color;
    asked.push_back(std::move(q));
    if (colorAnswers.empty()) return false;
    std::optional<std::uint32_t> answer = colorAnswers.front();
    colorAnswers.pop_front();
    if (!answer) return false;
    color = *answer;
    return true;
}

void ScriptedUi::ShowException(const std::string& message) {
    Question q;
    q.kind = Kind::Exception;
    q.text = message;
    asked.push_back(std::move(q));
}

void ScriptedUi::Terminate(int exitCode) { std::_Exit(exitCode); }

// Returns copies of the matching questions, in the order they were asked.
std::vector<ScriptedUi::Question> ScriptedUi::AskedOf(Kind kind) const {
    std::vector<Question> out;
    for (const Question& q : asked)
        if (q.kind == kind) out.push_back(q);
    return out;
}
