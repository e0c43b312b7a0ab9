// Options > Direct3D Setup.
#include "d3dvcs/TD3dView.h"
#include "forms/FrmDesgn.h"
#include "forms/FrmSetup.h"

// Gives the setup dialog the current view, then runs it modally until closed.
void TDesignForm::cmdDirect3DClick() {
    SetupForm->View = D3dView;
    SetupForm->exec();
}
