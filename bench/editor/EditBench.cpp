// The editing commands on a frame of 100 meshes and 1M triangles, each
// against one render of a scene in the same run:
// - Paste copy of the frame (a Ctrl-drop runs the same paste) onto an empty
//   frame, which renders the frame and its copy: against a render of the
//   scene holding both.
// - Delete of the frame from a scene that holds it alone: against a render
//   of that scene.
// Goal: at most 1.5 times each.
// Run: QT_QPA_PLATFORM=offscreen build/bench/editor/bench_edit
#include <QApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <cstdio>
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

// A grid of side x side quads (2 * side^2 triangles) at height y.
void AddGrid(IDirect3DRM* rm, IDirect3DRMFrame* frame, int side, float y) {
    RefPtr<IDirect3DRMMeshBuilder> b;
    rm->CreateMeshBuilder(b.Put());
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i) b->AddVertex(i * 0.1f, y, j * 0.1f);
    AddGridFaces(b.Get(), side);
    frame->AddVisual(b.Get());
}

TTreeNode* NodeOf(IDirect3DRMObject* object) {
    for (TTreeNode* n : gForm->Tree->NodesFrom(nullptr))
        if (n->Data() == object) return n;
    return nullptr;
}

// The scene: "Big" with 100 meshes of 71 x 71 quads (1,008,200 triangles)
// and an empty "Target".
RefPtr<IDirect3DRMFrame> MakeBig(const char* name) {
    TDesignForm& f = *gForm;
    RefPtr<IDirect3DRMFrame> big;
    f.IRM->CreateFrame(f.IScene.Get(), big.Put());
    big->SetName(name);
    for (int m = 0; m < 100; ++m) AddGrid(f.IRM, big.Get(), 71, m * 0.05f);
    return big;
}

RefPtr<IDirect3DRMFrame> MakeEmpty(const char* name) {
    RefPtr<IDirect3DRMFrame> frame;
    gForm->IRM->CreateFrame(gForm->IScene.Get(), frame.Put());
    frame->SetName(name);
    return frame;
}

void RemoveFrame(IDirect3DRMFrame* frame) {
    TDesignForm& f = *gForm;
    f.Tree->clear();  // the nodes go before their objects
    f.ClipNode = nullptr;
    ClearFrame(frame);
    f.IScene->DeleteChild(frame);
    f.RebuildTree();
}

void BM_RenderWithCopy(benchmark::State& state) {
    TDesignForm& f = *gForm;
    RefPtr<IDirect3DRMFrame> target = MakeEmpty("Target");
    f.RebuildTree();
    f.Tree->setCurrentItem(NodeOf(f.IScene->Children()[0].Get()));
    f.cmdCopyClick();
    f.Tree->setCurrentItem(NodeOf(target.Get()));
    f.cmdPasteCopyClick();
    for (auto _ : state) f.D3dView->Redraw();
    RemoveFrame(target.Get());
}

void BM_PasteCopy(benchmark::State& state) {
    TDesignForm& f = *gForm;
    for (auto _ : state) {
        state.PauseTiming();
        RefPtr<IDirect3DRMFrame> target = MakeEmpty("Target");
        f.RebuildTree();
        f.Tree->setCurrentItem(NodeOf(f.IScene->Children()[0].Get()));
        f.cmdCopyClick();
        f.Tree->setCurrentItem(NodeOf(target.Get()));
        state.ResumeTiming();
        f.cmdPasteCopyClick();
        state.PauseTiming();
        RemoveFrame(target.Get());
        state.ResumeTiming();
    }
}

void BM_RenderFrameAlone(benchmark::State& state) {
    RefPtr<IDirect3DRMFrame> doomed = MakeBig("Doomed");
    gForm->RebuildTree();
    for (auto _ : state) gForm->D3dView->Redraw();
    RemoveFrame(doomed.Get());
}

void BM_Delete(benchmark::State& state) {
    TDesignForm& f = *gForm;
    for (auto _ : state) {
        state.PauseTiming();
        RefPtr<IDirect3DRMFrame> doomed = MakeBig("Doomed");
        f.RebuildTree();
        f.Tree->setCurrentItem(NodeOf(doomed.Get()));
        doomed = nullptr;  // the scene holds it alone, as after a load
        gUi.messageAnswers = {TMsgResult::Ok};
        state.ResumeTiming();
        f.cmdDeleteClick();
    }
    // Every iteration's frame left the scene.
    state.counters["frames_left"] = static_cast<double>(f.IScene->Children().size());
}


}  // namespace

int main(int argc, char** argv) {
    BenchEditor editor(argc, argv, gForm, &gUi);

    benchmark::Initialize(&argc, argv);
    RunRecorder reporter;
    RefPtr<IDirect3DRMFrame> big = MakeBig("Big");
    gForm->RebuildTree();
    FitCamera(gForm->IScene.Get(), gForm->Vport->IRMVport.Get(), 1);
    benchmark::RegisterBenchmark("PasteCopy/1M_triangles", BM_PasteCopy)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RenderWithCopy/2M_triangles", BM_RenderWithCopy)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
    RemoveFrame(big.Get());
    benchmark::RegisterBenchmark("Delete/1M_triangles", BM_Delete)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RenderFrameAlone/1M_triangles", BM_RenderFrameAlone)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    reporter.PrintRatio("Paste copy / render of the scene it leaves", "PasteCopy", "RenderWithCopy", 1.5);
    reporter.PrintRatio("Delete / render of the scene holding the frame alone", "Delete", "RenderFrameAlone", 1.5);
    big = nullptr;
    return 0;
}
