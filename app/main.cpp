// The entry routine: splash, application set-up, the main window, the
// message loop.
#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <typeinfo>

#include "app/Application.h"
#include "app/FrmSplsh.h"
#include "error/TUi.h"
#include "forms/FrmDesgn.h"
#include "forms/QtUi.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QtUi ui;
    SetUi(&ui);
    try {
        // Help > About makes the splash a child of the main window, which
        // then deletes it; the guard sees that.
        QPointer<TSplashForm> splash = new TSplashForm();
        splash->SetProductName(kApplicationTitle);
        splash->SetStatus("Initializing...");
        splash->show();
        QApplication::processEvents();

        SetUpApplication(kApplicationTitle);

        // "quorrel FILE.x" starts on FILE in place of "Default.x".
        const QStringList args = QApplication::arguments();
        const QString startFile = args.size() > 1 ? QFileInfo(args[1]).absoluteFilePath() : QString();
        auto* form = new TDesignForm(nullptr, startFile.isEmpty());
        ui.SetParent(form);
        form->AboutForm = splash;
        // The property dialogs join here as their issues arrive.

        splash->SetStatus("");
        splash->hide();
        // Without a window manager "maximized" means nothing: fill the
        // screen's available area first.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            form->setGeometry(screen->availableGeometry());
        form->showMaximized();
        // Opened as Open Scene opens it, once the window shows, so that a
        // load error comes up over it; a failed load leaves the empty scene.
        if (!startFile.isEmpty())
            QTimer::singleShot(0, form, [form, startFile] {
                TDesignForm::RunCommand([&] { form->OpenScene(startFile.toStdString()); });
            });
        const int rc = QApplication::exec();
        delete form;
        delete splash.data();
        (void)rc;
    } catch (const std::exception& e) {
        // A floating-point trap ends the program silently; anything else is
        // shown first. Either way the exit code is 0.
        if (QString(typeid(e).name()).contains("EInvalidOp", Qt::CaseInsensitive)) return 0;
        Ui().ShowException(e.what());
    }
    SetUi(nullptr);
    return 0;
}
