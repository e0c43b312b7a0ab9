// The entry routine: splash, application set-up, the main window, the
// message loop.
#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QString>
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

        auto* form = new TDesignForm();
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
