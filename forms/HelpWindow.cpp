/*
 * Shows one HTML help page per context number in a text browser inside a separate window. PageOf
 * maps a context to its file through a fixed table, and HelpFolder picks the first candidate
 * folder that holds the contents page. ShowContext uses both: it falls back to the contents page
 * for an unknown context, and it shows an inline notice when no folder is found. CurrentContext
 * reports the context last shown, or 0 after that notice.
 */
#include "forms/HelpWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {
struct HelpTopic {
    int context;
    const char* page;
};
// PageOf scans this table in order and returns the first entry whose context matches.
constexpr HelpTopic kTopics[] = {
    {10, "contents.html"},   {30, "main-window.html"},   {50, "transform-panel.html"},
    {60, "splitter.html"},   {70, "commands.html"},      {80, "open.html"},
    {90, "save.html"},       {100, "edit.html"},         {110, "new-light.html"},
    {120, "color.html"},     {130, "tree.html"},         {140, "view.html"},
    {150, "material.html"},  {160, "texture.html"},      {170, "wrap.html"},
    {180, "setup.html"},     {200, "about.html"},
};
}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("HelpWindow");
    setWindowTitle("Quorrel Help");
    browser_ = new QTextBrowser(this);
    browser_->setObjectName("HelpBrowser");
    browser_->setOpenLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(560, 480);
}

QString HelpWindow::PageOf(int context) {
    for (const HelpTopic& t : kTopics)
        if (t.context == context) return t.page;
    return {};
}

QString HelpWindow::HelpFolder() {
    const QStringList candidates = {
        QCoreApplication::applicationDirPath() + "/help",
#ifdef QUORREL_SOURCE_DIR
        QStringLiteral(QUORREL_SOURCE_DIR) + "/docs/help",
#endif
    };
    // A folder counts only when it holds contents.html, the fallback page; the folder beside the
    // executable is tried before the source tree's.
    for (const QString& dir : candidates)
        if (QFileInfo::exists(dir + "/contents.html")) return dir;
    return {};
}

bool HelpWindow::ShowContext(int context) {
    QString page = PageOf(context);
    if (page.isEmpty()) {
        // For example, context 999 has no entry, so the contents page is shown and CurrentContext
        // reports 10 rather than 999.
        context = 10;
        page = PageOf(10);
    }
    const QString folder = HelpFolder();
    if (folder.isEmpty()) {
        browser_->setHtml("<h1>Help not found</h1><p>The help pages were not installed beside the "
                          "program.</p>");
        // Context 0 matches no table entry, so it marks that no page is being shown.
        context_ = 0;
        show();
        return false;
    }
    // Names the pages refer to are also looked up in this folder.
    browser_->setSearchPaths({folder});
    browser_->setSource(QUrl::fromLocalFile(folder + "/" + page));
    context_ = context;
    show();
    raise();
    return true;
}
