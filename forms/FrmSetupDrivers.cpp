// The setup dialog's "Drivers" page: the enumerated drivers with their
// capabilities, and switching the view to the chosen one.
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include "d3dvcs/TD3dView.h"
#include "dxenum/DXEnum.h"
#include "error/TUi.h"
#include "forms/FrmSetup.h"

void TSetupForm::FillDrivers() {
    // Blocks the list's signals until return, so clearing, adding rows and selecting row 0 fire no
    // handler while the list fills.
    const QSignalBlocker quiet(lbDrivers);
    lbDrivers->clear();
    EnumerateD3DDevices();
    for (const auto& [guidText, desc] : D3DDeviceList()) {
        QStringList lines;
        for (const std::string& line : DriverLines(guidText, *desc)) lines << QString::fromStdString(line);
        auto* row = new QListWidgetItem(QString::fromStdString(DriverRowText(*desc, CurrentDesc)));
        // The row keeps its full caps text, which lbDriversClick joins into the memo.
        row->setData(Qt::UserRole, lines);
        lbDrivers->addItem(row);
    }
    if (lbDrivers->count() > 0) lbDrivers->setCurrentRow(0);
}

void TSetupForm::lbDriversClick() {
    if (lbDrivers->count() == 0 || !lbDrivers->currentItem()) return;
    DriversMemo->setPlainText(lbDrivers->currentItem()->data(Qt::UserRole).toStringList().join('\n'));
}

void TSetupForm::lbDriversKeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) lbDriversDblClick();
}

void TSetupForm::lbDriversDblClick() {
    if (!View) return;
    // The GUID is read from the memo's second line, so it follows whatever row the memo last
    // showed; with fewer lines value(1) is empty and no GUID parses.
    const QString guidLine = DriversMemo->toPlainText().split('\n').value(1);
    const std::optional<GUID> driver = GuidFromString(guidLine.toStdString());
    if (!driver) {
        // No driver is named: the view keeps the device it has.
        Ui().MessageBox("No driver is selected to switch to.", "Drivers", TMsgButtons::Ok,
                        TMsgIcon::Information);
        return;
    }
    // The old device is released before the view makes the new one, and InitDialog then reads
    // everything afresh.
    ReleaseDevice();
    View->CreateDevice(&*driver);
    InitDialog();
    TickEngine();
}
