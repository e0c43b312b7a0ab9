// Tools > Texture: the texture dialog made with the main window.
#include <QWidget>

#include "forms/FrmDesgn.h"
#include "forms/FrmTexture.h"

void TDesignForm::cmdTextureClick() {
    auto* dialog = dynamic_cast<TTextureForm*>(TextureForm);
    if (!dialog) return;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
