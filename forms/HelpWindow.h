#pragma once
// The help window: one HTML page per help context of the program, shown in
// a text browser. Pages are looked up in "help" beside the executable, then
// in the source tree's docs/help.
#include <QString>
#include <QWidget>

class QTextBrowser;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the page of context (the contents page for an unknown one).
    // Returns false when no page could be found.
    bool ShowContext(int context);
    int CurrentContext() const { return context_; }
    QTextBrowser* Browser() const { return browser_; }

    // The page file of a context ("" for an unknown one) and the folder
    // that holds the pages ("" when none is found).
    static QString PageOf(int context);
    static QString HelpFolder();

private:
    QTextBrowser* browser_;
    int context_ = 0;
};
