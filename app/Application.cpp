/*
 * Names the application and gives it the icon drawn by ProgramIcon.
 */
#include "app/Application.h"

#include <QApplication>

#include "app/FrmSplsh.h"

void SetUpApplication(const QString& title) {
    QApplication::setApplicationName(title);
    QApplication::setWindowIcon(ProgramIcon());
}
