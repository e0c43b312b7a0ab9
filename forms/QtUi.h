#pragma once
// The editor's TUi: every modal question, file choice, colour choice and
// exception display as a Qt dialog.
#include "error/TUi.h"

class QWidget;

class QtUi : public TUi {
public:
    // Dialogs are centred over parent (may be null).
    explicit QtUi(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    TMsgResult MessageBox(const std::string& text, const std::string& caption,
                          TMsgButtons buttons, TMsgIcon icon) override;
    bool OpenFile(TFileRequest& request) override;
    bool SaveFile(TFileRequest& request) override;
    bool ChooseColor(std::uint32_t& color) override;
    void ShowException(const std::string& message) override;
    [[noreturn]] void Terminate(int exitCode) override;

private:
    QWidget* parent_;
};

// "X files (*.x)|*.x|All (*.*)|*.*" as a Qt name filter list
// "X files (*.x);;All (*.*)".
class QString;
QString QtFilterOf(const std::string& vclFilter);
