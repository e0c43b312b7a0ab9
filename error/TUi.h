#pragma once
// Every modal question, file choice, colour choice and error display of the
// program passes through one TUi. The editor installs a Qt implementation;
// tests install a scripted one (ScriptedUi) that answers from a queue and
// records what was asked.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class TMsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class TMsgIcon { None, Information, Warning, Error, Question };
enum class TMsgResult { Ok, Cancel, Yes, No };

struct TFileRequest {
    std::string title;
    std::string fileName;    // initial name in, chosen path out
    std::string filter;      // VCL form: "X files (*.x)|*.x|All files (*.*)|*.*"
    std::string defaultExt;  // e.g. "x"
    int filterIndex = 1;     // 1-based, in and out
};

class TUi {
public:
    virtual ~TUi() = default;
    virtual TMsgResult MessageBox(const std::string& text, const std::string& caption,
                                  TMsgButtons buttons, TMsgIcon icon) = 0;
    // True when the user chose a file (request.fileName holds the path).
    virtual bool OpenFile(TFileRequest& request) = 0;
    virtual bool SaveFile(TFileRequest& request) = 0;
    // color is 0x00RRGGBB in and out; true when the user confirmed.
    virtual bool ChooseColor(std::uint32_t& color) = 0;
    // The application's standard display of an exception's message.
    virtual void ShowException(const std::string& message) = 0;
    // Ends the process at once with the given exit code (no clean-up).
    [[noreturn]] virtual void Terminate(int exitCode) = 0;
};

// The process-wide UI. Never null: until one is installed a ScriptedUi with
// an empty queue answers (cancel / no / no file).
TUi& Ui();
// Installs ui (not owned; null restores the default). Returns the previous one.
TUi* SetUi(TUi* ui);
