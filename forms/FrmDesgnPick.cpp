// Click selection in the 3D view: each click rebuilds the selection from the
// engine's pick, and a click on what was already selected refines it: the
// builder's face, then the face's vertex.
#include "d3dvcs/TD3dView.h"
#include "forms/FrmDesgn.h"
#include "forms/SelectFace.h"
#include "scene/Clear.h"

namespace {
// Half the side of the square around a vertex's pixel that selects it.
constexpr int kVertexReach = 5;
}  // namespace

void TDesignForm::VportMouseDown(TVport*, TMouseButton button, TShiftState, int x, int y) {
    // A click does not focus the view by itself; keys then reach its bindings.
    if (D3dView) D3dView->setFocus(Qt::MouseFocusReason);
    PickButton = button;
    LastX = x;
    LastY = y;
    IPrevBuilder = ISelBuilder;
    IPrevFace = ISelFace;
    PrevVertex = SelVertex;
    PickAt(x, y);
    // Selecting the builder's node runs TreeChange when the node changes,
    // which drops the face just picked: a new builder starts without one.
    if (ISelBuilder) FindSelected();
    ViewRedraw(D3dView);
}

void TDesignForm::PickAt(int x, int y) {
    ISelFace = nullptr;
    SetSelBuilder(nullptr);
    ISelFrame = nullptr;
    SelVertex = 0;
    IDirect3DRMViewport* viewport = Vport ? Vport->IRMVport.Get() : nullptr;
    if (!viewport) return;
    RefPtr<IDirect3DRMPickedArray> picked;
    viewport->Pick(x, y, picked.Put());
    if (!picked || picked->GetSize() == 0) return;

    // The nearest pick; its frame path runs from the root down to the frame
    // that holds the visual.
    RefPtr<IDirect3DRMVisual> visual;
    RefPtr<IDirect3DRMFrameArray> frames;
    D3DRMPICKDESC desc;
    picked->GetPick(0, visual.Put(), frames.Put(), &desc);
    picked = nullptr;
    if (frames && frames->GetSize() > 0) frames->GetElement(frames->GetSize() - 1, ISelFrame.Put());
    frames = nullptr;
    if (!IsBuilder(visual.Get())) return;

    auto* builder = static_cast<IDirect3DRMMeshBuilder*>(visual.Get());
    SetSelBuilder(builder);
    if (builder != IPrevBuilder.Get()) return;
    RefPtr<IDirect3DRMFaceArray> faces;
    builder->GetFaces(faces.Put());
    if (faces) {
        switch (PickButton) {
        case TMouseButton::mbLeft:
            faces->GetElement(desc.ulFaceIdx, ISelFace.Put());
            break;
        case TMouseButton::mbRight:
            ISelFace = SelectFace(viewport, ISelFrame.Get(), faces.Get(), x, y);
            break;
        case TMouseButton::mbMiddle:
            break;
        }
    }
    faces = nullptr;
    if (ISelFace == IPrevFace) SelectVertexAt(x, y);
}

void TDesignForm::SelectVertexAt(int x, int y) {
    if (!ISelFace || !ISelBuilder || !D3dView || !Vport) return;
    DWORD count = 0;
    ISelFace->GetVertices(&count, nullptr, nullptr);
    std::vector<D3DVECTOR> corners(count);
    ISelFace->GetVertices(&count, corners.data(), nullptr);
    D3dView->SetDrawFrame(ISelFrame.Get());

    const D3DVECTOR* hit = nullptr;
    for (DWORD i = 0; i < count && !hit; ++i) {
        int px = 0, py = 0;
        Vport->ProjectPoint(corners[i], px, py);
        if (x - kVertexReach < px && px < x + kVertexReach && y - kVertexReach < py &&
            py < y + kVertexReach)
            hit = &corners[i];
    }
    if (!hit) return;
    // The builder's index of the first vertex at exactly those coordinates.
    // Index 0 means "no vertex", so the builder's first vertex is never
    // selected.
    const std::vector<D3DVECTOR>& vertices = ISelBuilder->Data().positions;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const D3DVECTOR& v = vertices[i];
        if (v.x == hit->x && v.y == hit->y && v.z == hit->z) {
            SelVertex = static_cast<int>(i);
            return;
        }
    }
}
