// Tools > Material: the material dialog, shown without waiting. Which
// object it edits is set by every redraw of the view.
#include <QWidget>

#include "forms/FrmDesgn.h"
#include "forms/TSelectionSink.h"

void TDesignForm::cmdMaterialClick() {
    auto* dialog = dynamic_cast<QWidget*>(MaterialForm);
    if (!dialog) return;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
