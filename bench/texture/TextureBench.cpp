// The texture dialog on a frame of 100 textured meshes and 1M triangles,
// the first mesh selected and the dialog shown:
// - a render with the dialog shown (every redraw hands it the selection and
//   it refills its controls) against a render with it hidden;
// - an edit (a new decal width entered; a colour bar moved) against a render.
// Goal: at most 1.1 times for the refresh, 1.5 times for each edit.
// Run: QT_QPA_PLATFORM=offscreen build/bench/texture/bench_texture
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QSlider>
#include <benchmark/benchmark.h>
#include <memory>

#include "bench/common/BenchEditor.h"
#include "bench/common/BenchGrid.h"
#include "bench/common/RunRecorder.h"
#include "d3dvcs/TD3dView.h"
#include "error/ScriptedUi.h"
#include "forms/FrmDesgn.h"
#include "forms/FrmTexture.h"
#include "forms/TTreeNode.h"
#include "forms/TTreeView.h"
#include "scene/Clear.h"

namespace {

std::unique_ptr<TDesignForm> gForm;
TTextureForm* gDialog = nullptr;
ScriptedUi gUi;

// A textured grid of side x side quads (2 * side^2 triangles) at height y.
void AddGrid(IDirect3DRM* rm, IDirect3DRMFrame* frame, IDirect3DRMTexture* texture, int side, float y) {
    RefPtr<IDirect3DRMMeshBuilder> b;
    rm->CreateMeshBuilder(b.Put());
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i) {
            const int v = b->AddVertex(i * 0.1f, y, j * 0.1f);
            b->SetTextureCoordinates(v, float(i) / side, float(j) / side);
        }
    AddGridFaces(b.Get(), side);
    b->SetTexture(texture);
    frame->AddVisual(b.Get());
}

void BM_RenderDialogHidden(benchmark::State& state) {
    gDialog->hide();
    for (auto _ : state) gForm->D3dView->Redraw();
    gForm->cmdTextureClick();
}

void BM_RenderDialogShown(benchmark::State& state) {
    for (auto _ : state) gForm->D3dView->Redraw();
}

void BM_EnterWidth(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        gDialog->edWidth->setText(++n % 2 ? "2.5" : "1.5");
        emit gDialog->edWidth->returnPressed();
    }
}

void BM_MoveBar(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) gDialog->tbRed->setValue(++n % 2 ? 150 : 50);
}

}  // namespace

int main(int argc, char** argv) {
    BenchEditor editor(argc, argv, gForm, &gUi);
    gDialog = dynamic_cast<TTextureForm*>(gForm->TextureForm);
    if (!gDialog) return 1;

    auto image = std::make_shared<Image>();
    image->width = image->height = 64;
    for (int i = 0; i < 64 * 64; ++i) image->pixels.push_back(i % 3 ? 0xFF804020u : 0xFF20C040u);
    RefPtr<IDirect3DRMTexture> texture(new IDirect3DRMTexture(image, "bench.ppm"));
    texture->Release();  // the RefPtr took a second reference
    TDesignForm& f = *gForm;
    RefPtr<IDirect3DRMFrame> big;
    f.IRM->CreateFrame(f.IScene.Get(), big.Put());
    big->SetName("Big");
    for (int m = 0; m < 100; ++m) AddGrid(f.IRM, big.Get(), texture.Get(), 71, m * 0.05f);
    f.RebuildTree();
    FitCamera(f.IScene.Get(), f.Vport->IRMVport.Get(), 1);
    for (TTreeNode* node : f.Tree->NodesFrom(nullptr))
        if (IsBuilder(node->Data())) {
            f.Tree->setCurrentItem(node);
            break;
        }
    f.cmdTextureClick();
    if (gDialog->windowTitle() != "Builder Texture") return 1;

    benchmark::Initialize(&argc, argv);
    RunRecorder reporter;
    const struct {
        const char* name;
        void (*run)(benchmark::State&);
    } kRuns[] = {{"RenderDialogHidden/1M_triangles", BM_RenderDialogHidden},
                 {"RenderDialogShown/1M_triangles", BM_RenderDialogShown},
                 {"EnterWidth/1M_triangles", BM_EnterWidth},
                 {"MoveBar/1M_triangles", BM_MoveBar}};
    for (const auto& r : kRuns) benchmark::RegisterBenchmark(r.name, r.run)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatio("Render with the dialog shown / hidden", "RenderDialogShown", "RenderDialogHidden", 1.1);
    reporter.PrintRatio("Decal width entered / render", "EnterWidth", "RenderDialogShown", 1.5);
    reporter.PrintRatio("Colour bar moved / render", "MoveBar", "RenderDialogShown", 1.5);

    big = nullptr;
    texture = nullptr;
    return 0;
}
