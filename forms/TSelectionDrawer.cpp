#include "forms/TSelectionDrawer.h"

#include <QPainter>
#include <cstring>

#include "d3dvcs/TD3dView.h"
#include "forms/FrmDesgn.h"

namespace {

// Half the side of the vertex mark, in device pixels: the reach of a click
// that selects the vertex.
constexpr int kMarkRadius = 5;

// The rectangle of the device surface a viewport control covers.
QRect SurfaceRect(TVport* vport, IDirect3DRMDevice* device) {
    const QRect surface(0, 0, static_cast<int>(device->GetWidth()),
                        static_cast<int>(device->GetHeight()));
    return QRect(vport->Left(), vport->Top(), vport->Width(), vport->Height()) & surface;
}

void DrawBoxEdges(TVport* vport, const D3DRMBOX& box) {
    const D3DVECTOR& lo = box.min;
    const D3DVECTOR& hi = box.max;
    auto corner = [&](int i) {
        return D3DVECTOR{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
    };
    // The 12 edges join corners that differ in one coordinate.
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit)) vport->Line3D(corner(i), corner(i | bit));
}

}  // namespace

TSelectionDrawer::TSelectionDrawer(TDesignForm* form) : QObject(form), form_(form) {}

bool TSelectionDrawer::SaveUnderMatches() const {
    TD3dView* view = form_->D3dView;
    if (under_.empty() || view->RenderCount() != underRender_) return false;
    IDirect3DRMDevice* device = view->IRMDevice.Get();
    return device->MutablePixels() == underSurface_ &&
           SurfaceRect(form_->Vport, device) ==
               QRect(underLeft_, underTop_, underWidth_, underHeight_);
}

void TSelectionDrawer::BeginOverlay() {
    TD3dView* view = form_->D3dView;
    IDirect3DRMDevice* device = view ? view->IRMDevice.Get() : nullptr;
    if (!device || !device->MutablePixels() || !form_->Vport) {
        under_.clear();
        return;
    }
    std::uint32_t* pixels = device->MutablePixels();
    const std::size_t pitch = static_cast<std::size_t>(device->Pitch()) / sizeof(std::uint32_t);
    const bool restore = SaveUnderMatches();
    if (!restore) {
        // A render came since: the surface holds no overlay now.
        under_.clear();
        if (!form_->ISelFrame && !form_->ISelBuilder) return;
        const QRect r = SurfaceRect(form_->Vport, device);
        underLeft_ = r.left();
        underTop_ = r.top();
        underWidth_ = r.width();
        underHeight_ = r.height();
        underSurface_ = pixels;
        underRender_ = view->RenderCount();
        under_.resize(static_cast<std::size_t>(underWidth_) * underHeight_);
    }
    const std::size_t w = static_cast<std::size_t>(underWidth_);
    for (int y = 0; y < underHeight_; ++y) {
        std::uint32_t* row = pixels + (underTop_ + y) * pitch + underLeft_;
        std::uint32_t* saved = under_.data() + y * w;
        if (restore) std::memcpy(row, saved, w * sizeof(std::uint32_t));
        else std::memcpy(saved, row, w * sizeof(std::uint32_t));
    }
}

void TSelectionDrawer::DrawSelectionAxes() {
    BeginOverlay();
    IDirect3DRMFrame* frame = form_->ISelFrame.Get();
    TD3dView* view = form_->D3dView;
    TVport* vport = form_->Vport;
    if (!frame || !view || !vport) return;
    const D3DRMBOX box = boxes_.FrameBox(frame);
    float a = (box.max.x - box.min.x) * 0.5f;
    float b = (box.max.y - box.min.y) * 0.5f;
    float c = (box.max.z - box.min.z) * 0.5f;
    if (a + b + c == 0.0f) {
        // Nothing visible below the frame: axes as long as the homogeneous w
        // of its origin look the same size at any distance. The origin is
        // taken in world coordinates, which the viewport projects, whatever
        // transform the scene's top frame carries.
        const D3DVECTOR origin{};
        D3DVECTOR world;
        D3DRMVECTOR4D screen{};
        frame->Transform(&world, &origin);
        if (vport->IRMVport) vport->IRMVport->Transform(&screen, &world);
        a = b = c = screen.w;
    }
    view->SetDrawFrame(frame);
    QPainter* canvas = vport->GetCanvas();
    if (!canvas) return;
    const struct {
        QColor color;
        D3DVECTOR end;
    } axes[] = {{QColor(255, 0, 0), {a, 0, 0}},
                {QColor(0, 128, 0), {0, b, 0}},
                {QColor(0, 0, 255), {0, 0, c}}};
    for (const auto& axis : axes) {
        canvas->setPen(axis.color);
        vport->MoveTo3D(0, 0, 0);
        vport->LineTo3D(axis.end);
    }
}

void TSelectionDrawer::DrawSelectionOverlay() {
    TD3dView* view = form_->D3dView;
    TVport* vport = form_->Vport;
    if (!view || !vport) return;
    view->SetDrawFrame(form_->ISelFrame.Get());
    IDirect3DRMMeshBuilder* builder = form_->ISelBuilder.Get();
    if (!builder) return;
    QPainter* canvas = vport->GetCanvas();
    if (!canvas) return;

    canvas->setPen(QColor(255, 255, 0));
    DrawBoxEdges(vport, boxes_.BuilderBox(builder));

    if (IDirect3DRMFace* face = form_->ISelFace.Get()) {
        DWORD count = 0;
        face->GetVertices(&count, nullptr, nullptr);
        std::vector<D3DVECTOR> corners(count);
        face->GetVertices(&count, corners.data(), nullptr);
        canvas->setPen(QColor(0, 255, 255));
        for (DWORD i = 0; i < count; ++i) vport->Line3D(corners[i], corners[(i + 1) % count]);
    }

    // The index belongs to the builder it was picked on; one out of this
    // builder's range shows nothing.
    const int index = form_->SelVertex;
    if (index == 0 || index >= builder->GetVertexCount()) return;
    builder->GetVertex(static_cast<DWORD>(index), &form_->SelVertexPos);
    int x = 0, y = 0;
    vport->ProjectPoint(form_->SelVertexPos, x, y);
    // As the viewport control's lines and text: a point it cannot project
    // (behind the camera) is not marked.
    if (x == 0 || y == 0) return;
    canvas->save();
    canvas->setPen(QColor(255, 0, 0));
    canvas->setBrush(Qt::white);
    canvas->drawEllipse(QPoint(x, y), kMarkRadius, kMarkRadius);
    // The index in black on white, readable on any scene.
    canvas->setPen(Qt::black);
    canvas->setBackground(Qt::white);
    canvas->setBackgroundMode(Qt::OpaqueMode);
    vport->TextOut3D(form_->SelVertexPos, QString::number(index));
    canvas->restore();
}
