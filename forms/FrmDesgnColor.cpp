// The colour commands of the main window (Tools > Color, Options > Ambient
// Color, Options > Back Color) and Tools > Wrap, which shows the wrap dialog.
#include <cstdint>

#include "d3dvcs/TD3dView.h"
#include "error/TUi.h"
#include "forms/FrmDesgn.h"
#include "forms/FrmWrap.h"
#include "forms/TTreeNode.h"
#include "forms/TTreeView.h"
#include "scene/Clear.h"

namespace {

// Dialog colours are 0x00RRGGBB. Each engine component, a float in [0, 1],
// times 255 and truncated gives the byte; every byte survives the way back.
std::uint32_t DialogColor(D3DCOLOR color) {
    const auto byte = [](D3DVALUE component) {
        return static_cast<std::uint32_t>(static_cast<int>(component * 255.0f) & 0xFF);
    };
    return byte(D3DRMColorGetRed(color)) << 16 | byte(D3DRMColorGetGreen(color)) << 8 |
           byte(D3DRMColorGetBlue(color));
}

D3DVALUE Component(std::uint32_t rgb, int shift) {
    return static_cast<D3DVALUE>((rgb >> shift) & 0xFF) / 255.0f;
}

D3DCOLOR EngineColor(std::uint32_t rgb) {
    return D3DRMCreateColorRGB(Component(rgb, 16), Component(rgb, 8), Component(rgb, 0));
}

// What Tools > Color colours: the most specific thing selected.
enum class ColorTarget { None, Vertex, Face, Builder, Light, Frame };

}  // namespace

void TDesignForm::cmdColorClick() {
    TTreeNode* node = Tree->Selected();
    if (!node && !ISelBuilder && !ISelFace) return;
    IDirect3DRMObject* object = node ? node->Data() : nullptr;

    ColorTarget target = ColorTarget::None;
    if (ISelBuilder && SelVertex != 0) target = ColorTarget::Vertex;
    else if (ISelFace) target = ColorTarget::Face;
    else if (ISelBuilder) target = ColorTarget::Builder;
    else if (IsLight(object)) target = ColorTarget::Light;
    else if (IsFrame(object)) target = ColorTarget::Frame;

    D3DCOLOR color = 0;
    switch (target) {
    case ColorTarget::Vertex: color = ISelBuilder->GetVertexColor(SelVertex); break;
    case ColorTarget::Face: color = ISelFace->GetColor(); break;
    case ColorTarget::Builder:
        if (ISelBuilder->GetFaceCount() > 0) {
            RefPtr<IDirect3DRMFace> first;
            if (SUCCEEDED(ISelBuilder->GetFace(0, first.Put())) && first) color = first->GetColor();
        }
        break;
    case ColorTarget::Light: color = static_cast<IDirect3DRMLight*>(object)->GetColor(); break;
    case ColorTarget::Frame: color = static_cast<IDirect3DRMFrame*>(object)->GetColor(); break;
    case ColorTarget::None: break;
    }

    std::uint32_t chosen = DialogColor(color);
    if (!Ui().ChooseColor(chosen)) return;
    color = EngineColor(chosen);

    // No result is tested: a refused colour leaves the old one.
    switch (target) {
    case ColorTarget::Vertex:
        ISelBuilder->SetColorSource(D3DRMCOLOR_FROMVERTEX);
        ISelBuilder->SetVertexColor(SelVertex, color);
        break;
    case ColorTarget::Face:
        if (ISelBuilder) ISelBuilder->SetColorSource(D3DRMCOLOR_FROMFACE);
        ISelFace->SetColor(color);
        break;
    case ColorTarget::Builder: ISelBuilder->SetColor(color); break;
    case ColorTarget::Light: static_cast<IDirect3DRMLight*>(object)->SetColor(color); break;
    case ColorTarget::Frame: static_cast<IDirect3DRMFrame*>(object)->SetColor(color); break;
    case ColorTarget::None: break;
    }
    D3dView->Tick();
    SetModified();
}

void TDesignForm::cmdSceneAmbientClick() {
    IDirect3DRMLight* ambient = D3dView->IAmbient.Get();
    std::uint32_t chosen = DialogColor(ambient ? ambient->GetColor() : 0);
    if (!Ui().ChooseColor(chosen)) return;
    // The view's own light, not part of the document.
    if (ambient) ambient->SetColorRGB(Component(chosen, 16), Component(chosen, 8), Component(chosen, 0));
    D3dView->Tick();
}

void TDesignForm::cmdBackColorClick() {
    std::uint32_t chosen = D3dView->Color().rgb() & 0xFFFFFFu;
    if (!Ui().ChooseColor(chosen)) return;
    // The view recolours the scene background and redraws; the background is
    // a setting of the view, not part of the document.
    D3dView->SetColor(QColor::fromRgb(chosen));
}

void TDesignForm::cmdWrapClick() {
    auto* wrap = dynamic_cast<TWrapForm*>(WrapForm);
    if (!wrap) return;
    wrap->show();
    wrap->raise();
    wrap->activateWindow();
}
