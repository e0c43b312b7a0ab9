#include "forms/QtUi.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <cstdlib>

QString QtFilterOf(const std::string& vclFilter) {
    const QStringList parts = QString::fromStdString(vclFilter).split('|');
    QStringList filters;
    // Pairs of description and pattern; Qt shows the patterns from the
    // description, so a description without them gets them appended.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        const QString patterns = parts[i + 1];
        if (!desc.contains('(')) desc += " (" + patterns + ")";
        // Qt separates patterns by spaces only: "(*.ppm; *.bmp)" would
        // match nothing.
        filters << desc.replace(';', ' ').simplified();
    }
    return filters.join(";;");
}

TMsgResult QtUi::MessageBox(const std::string& text, const std::string& caption,
                            TMsgButtons buttons, TMsgIcon icon) {
    QMessageBox box(parent_ ? parent_ : QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    switch (icon) {
    case TMsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case TMsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case TMsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case TMsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case TMsgIcon::None: break;
    }
    switch (buttons) {
    case TMsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case TMsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case TMsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case TMsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return TMsgResult::Yes;
    case QMessageBox::No: return TMsgResult::No;
    case QMessageBox::Ok: return TMsgResult::Ok;
    default:
        // Closing the box answers as Cancel where offered, else as No.
        return buttons == TMsgButtons::YesNo ? TMsgResult::No
               : buttons == TMsgButtons::Ok  ? TMsgResult::Ok
                                             : TMsgResult::Cancel;
    }
}

namespace {
// The folder of the last file chosen in any file dialog during this run;
// the next dialog opens there unless its request names a folder.
QString& LastFolder() {
    static QString folder;
    return folder;
}

bool AskFile(QWidget* parent, TFileRequest& request, bool save) {
    QFileDialog dialog(parent ? parent : QApplication::activeWindow(),
                       QString::fromStdString(request.title));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = QtFilterOf(request.filter).split(";;", Qt::SkipEmptyParts);
    dialog.setNameFilters(filters);
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.filterIndex - 1]);
    // The default extension completes a typed name when saving. Opening
    // takes names as they are: a file without an extension must stay
    // reachable. "*.bmp; *.ppm" names its first extension.
    QString ext = QString::fromStdString(request.defaultExt).section(';', 0, 0).trimmed();
    while (ext.startsWith('*') || ext.startsWith('.')) ext.remove(0, 1);
    if (save && !ext.isEmpty()) dialog.setDefaultSuffix(ext);
    const QString initial = QString::fromStdString(request.fileName);
    if (!LastFolder().isEmpty() && !initial.contains('/')) dialog.setDirectory(LastFolder());
    if (!initial.isEmpty()) dialog.selectFile(initial);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    const QFileInfo chosen(dialog.selectedFiles().front());
    request.fileName = chosen.absoluteFilePath().toStdString();
    LastFolder() = chosen.absolutePath();
    request.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}
}  // namespace

bool QtUi::OpenFile(TFileRequest& request) { return AskFile(parent_, request, false); }

bool QtUi::SaveFile(TFileRequest& request) { return AskFile(parent_, request, true); }

bool QtUi::ChooseColor(std::uint32_t& color) {
    QColor c = QColorDialog::getColor(QColor::fromRgb(color & 0xFFFFFFu),
                                      parent_ ? parent_ : QApplication::activeWindow());
    if (!c.isValid()) return false;
    color = c.rgb() & 0xFFFFFFu;
    return true;
}

void QtUi::ShowException(const std::string& message) {
    QMessageBox::critical(parent_ ? parent_ : QApplication::activeWindow(),
                          QApplication::applicationDisplayName(), QString::fromStdString(message));
}

void QtUi::Terminate(int exitCode) { std::_Exit(exitCode); }
