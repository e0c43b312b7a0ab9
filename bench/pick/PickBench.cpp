// Clicks in the view on a frame holding one mesh of 1M triangles, each
// against one render of that scene (Redraw with nothing selected):
// - the first click, which selects the frame, the builder and its tree node;
// - a second left click, which takes the engine's face;
// - a second right click, which searches all 1M faces for the front-most
//   one under the pointer; and the same right after an edit of the mesh,
//   when the search's per-mesh data is made again.
// Each click includes the overlay drawn after it. Goal: at most 0.1 times
// a render each.
// Run: QT_QPA_PLATFORM=offscreen build/dev/bench/pick/bench_pick
#include <QApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "bench/common/BenchEditor.h"
#include "bench/common/BenchGrid.h"
#include "bench/common/RunRecorder.h"
#include "d3dvcs/TD3dView.h"
#include "error/ScriptedUi.h"
#include "forms/FrmDesgn.h"
#include "forms/TTreeNode.h"
#include "forms/TTreeView.h"
#include "scene/Clear.h"

namespace {

std::unique_ptr<TDesignForm> gForm;
ScriptedUi gUi;
RefPtr<IDirect3DRMFrame> gBig;
RefPtr<IDirect3DRMMeshBuilder> gMesh;
int gX = 0, gY = 0;  // the pixel every click lands on

// side x side quads (2 * side^2 triangles) in the frame's xy plane,
// `extent` units across, centred on its origin.
RefPtr<IDirect3DRMMeshBuilder> Grid(IDirect3DRM* rm, int side, float extent) {
    RefPtr<IDirect3DRMMeshBuilder> b;
    rm->CreateMeshBuilder(b.Put());
    const float step = extent / side;
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i) b->AddVertex(i * step - extent / 2, j * step - extent / 2, 0);
    AddGridFaces(b.Get(), side);
    return b;
}

TTreeNode* NodeOf(IDirect3DRMObject* object) {
    for (TTreeNode* n : gForm->Tree->NodesFrom(nullptr))
        if (n->Data() == object) return n;
    return nullptr;
}

void BM_Render(benchmark::State& state) {
    TDesignForm& f = *gForm;
    f.ISelFace = nullptr;
    f.SetSelBuilder(nullptr);
    f.ISelFrame = nullptr;
    for (auto _ : state) f.D3dView->Redraw();
}

void BM_FirstClick(benchmark::State& state) {
    TDesignForm& f = *gForm;
    for (auto _ : state) {
        state.PauseTiming();
        f.Tree->setCurrentItem(NodeOf(f.IScene.Get()));
        f.ISelFace = nullptr;
        f.SetSelBuilder(nullptr);
        state.ResumeTiming();
        f.VportMouseDown(f.Vport, TMouseButton::mbLeft, 0, gX, gY);
    }
    state.counters["builder_selected"] = f.ISelBuilder.Get() == gMesh.Get();
}

// A click on the selected builder with `button`: a face of it. edited: the
// builder counts as edited before each click, so what is kept per edit of
// the mesh (the engine's pick data, the face search's) is made again.
void SecondClick(benchmark::State& state, TMouseButton button, bool edited = false) {
    TDesignForm& f = *gForm;
    f.Tree->setCurrentItem(NodeOf(gMesh.Get()));
    for (auto _ : state) {
        state.PauseTiming();
        f.ISelFace = nullptr;
        f.SetSelBuilder(gMesh.Get());
        if (edited) gMesh->Changed();
        state.ResumeTiming();
        f.VportMouseDown(f.Vport, button, 0, gX, gY);
    }
    state.counters["face_selected"] = static_cast<bool>(f.ISelFace);
}

void BM_LeftFaceClick(benchmark::State& state) { SecondClick(state, TMouseButton::mbLeft); }
void BM_RightFaceClick(benchmark::State& state) { SecondClick(state, TMouseButton::mbRight); }
void BM_LeftFaceClickAfterEdit(benchmark::State& state) {
    SecondClick(state, TMouseButton::mbLeft, true);
}
void BM_RightFaceClickAfterEdit(benchmark::State& state) {
    SecondClick(state, TMouseButton::mbRight, true);
}

}  // namespace

int main(int argc, char** argv) {
    BenchEditor editor(argc, argv, gForm, &gUi);

    benchmark::Initialize(&argc, argv);
    TDesignForm& f = *gForm;
    f.IRM->CreateFrame(f.IScene.Get(), gBig.Put());
    gBig->SetName("Big");
    gBig->SetPosition(nullptr, 0, 0, 10);
    gMesh = Grid(f.IRM, 708, 8);  // 1,002,528 triangles
    gMesh->SetName("Grid");
    gBig->AddVisual(gMesh.Get());
    f.RebuildTree();
    f.D3dView->Redraw();
    // A little off the centre, inside the grid.
    gX = f.Vport->Width() / 2 + 17;
    gY = f.Vport->Height() / 2 - 23;

    RunRecorder reporter;
    benchmark::RegisterBenchmark("Render/1M_triangles", BM_Render)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FirstClick/1M_triangles", BM_FirstClick)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LeftFaceClick/1M_triangles", BM_LeftFaceClick)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RightFaceClick/1M_triangles", BM_RightFaceClick)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LeftFaceClickAfterEdit/1M_triangles", BM_LeftFaceClickAfterEdit)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RightFaceClickAfterEdit/1M_triangles", BM_RightFaceClickAfterEdit)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    reporter.PrintRatio("First click / render", "FirstClick", "Render", 0.1);
    reporter.PrintRatio("Left face click / render", "LeftFaceClick/", "Render", 0.1);
    reporter.PrintRatio("Left face click, first after an edit / render", "LeftFaceClickAfterEdit",
                        "Render", 0.1);
    reporter.PrintRatio("Right face click (face search) / render", "RightFaceClick/", "Render", 0.1);
    reporter.PrintRatio("Right face click, first after an edit / render", "RightFaceClickAfterEdit",
                        "Render", 0.1);
    gMesh = nullptr;
    gBig = nullptr;
    return 0;
}
