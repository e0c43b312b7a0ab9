// Three measurements of the editor, each against its reference in the same
// run:
// - Redraw with a frame of 100 meshes and 1M triangles selected (ViewRedraw
//   runs after the render and computes the frame's box) against the same
//   render without ViewRedraw. Goal: at most 1.5 times.
// - Rebuild Tree of a scene with 10,000 frames against a plain
//   QTreeWidget made to hold the same 10,000 nodes. Goal: at most 2 times.
// - Redraw (what every click in the view does) of a scene of 10,000 frames
//   with one 12-triangle cube each against the same cubes in one mesh.
//   Goal: at most 1.3 times.
// Run: QT_QPA_PLATFORM=offscreen build/bench/editor/bench_editor
#include <QApplication>
#include <QDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

#include "bench/common/BenchEditor.h"
#include "bench/common/BenchGrid.h"
#include "bench/common/RunRecorder.h"
#include "../raster/ManyMeshScene.h"
#include "d3dvcs/TD3dView.h"
#include "forms/FrmDesgn.h"
#include "forms/TTreeNode.h"
#include "forms/TTreeView.h"
#include "forms/TreeImages.h"
#include "scene/Clear.h"

namespace {

std::unique_ptr<TDesignForm> gForm;

// A grid of side x side quads (2 * side^2 triangles) at height y.
void AddGrid(IDirect3DRM* rm, IDirect3DRMFrame* frame, int side, float y) {
    RefPtr<IDirect3DRMMeshBuilder> b;
    rm->CreateMeshBuilder(b.Put());
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i) b->AddVertex(i * 0.1f, y, j * 0.1f);
    AddGridFaces(b.Get(), side);
    frame->AddVisual(b.Get());
}

TTreeNode* FindNode(TTreeView* tree, IDirect3DRMObject* object) {
    for (TTreeNode* n : tree->NodesFrom(nullptr))
        if (n->Data() == object) return n;
    return nullptr;
}

void SetUpBigFrame() {
    TDesignForm& f = *gForm;
    RefPtr<IDirect3DRMFrame> big;
    f.IRM->CreateFrame(f.IScene.Get(), big.Put());
    big->SetName("Big");
    // 100 meshes of 71 x 71 quads: 100 * 10,082 = 1,008,200 triangles.
    for (int m = 0; m < 100; ++m) AddGrid(f.IRM, big.Get(), 71, m * 0.05f);
    f.RebuildTree();
    FitCamera(f.IScene.Get(), f.Vport->IRMVport.Get(), 1);
    f.Tree->setCurrentItem(FindNode(f.Tree, big.Get()));
}

void BM_RenderAlone(benchmark::State& state) {
    TD3dView* view = gForm->D3dView;
    auto saved = view->OnRedraw;
    view->OnRedraw = nullptr;
    for (auto _ : state) view->Redraw();
    view->OnRedraw = saved;
}

// What ViewRedraw adds: the selected frame's box.
void BM_FrameBox(benchmark::State& state) {
    D3DRMBOX box;
    for (auto _ : state) benchmark::DoNotOptimize(GetFrameBox(gForm->ISelFrame.Get(), &box));
}

void BM_RedrawWithViewRedraw(benchmark::State& state) {
    TD3dView* view = gForm->D3dView;
    for (auto _ : state) view->Redraw();
}

// Scene of 100 frames with 99 children each: 10,000 frames.
void SetUpManyFrames() {
    TDesignForm& f = *gForm;
    ClearFrame(f.IScene.Get());
    for (int i = 0; i < 100; ++i) {
        RefPtr<IDirect3DRMFrame> a;
        f.IRM->CreateFrame(f.IScene.Get(), a.Put());
        a->SetName(("Group" + std::to_string(i)).c_str());
        for (int j = 0; j < 99; ++j) {
            RefPtr<IDirect3DRMFrame> b;
            f.IRM->CreateFrame(a.Get(), b.Put());
            b->SetName(("Frame" + std::to_string(i) + "_" + std::to_string(j)).c_str());
        }
    }
}

void BM_RebuildTree(benchmark::State& state) {
    for (auto _ : state) gForm->RebuildTree();
    state.counters["nodes"] = gForm->Tree->NodeCount();
}

// The same 10,001 nodes in a plain QTreeWidget, built the efficient way
// (detached, then added at once) and expanded like the editor's tree.
void BM_QtTreeWidget(benchmark::State& state) {
    QTreeWidget tree(gForm.get());
    tree.setHeaderHidden(true);
    tree.setUniformRowHeights(true);
    tree.resize(gForm->Tree->size());
    tree.show();
    const QIcon frameIcon = TreeImageIcon(tiFrame);
    for (auto _ : state) {
        tree.clear();
        auto* top = new QTreeWidgetItem(QStringList{"The_Scene"});
        top->setIcon(0, frameIcon);
        for (int i = 0; i < 100; ++i) {
            auto* a = new QTreeWidgetItem(QStringList{"Group" + QString::number(i)});
            a->setIcon(0, frameIcon);
            for (int j = 0; j < 99; ++j) {
                auto* b = new QTreeWidgetItem(
                    QStringList{"Frame" + QString::number(i) + "_" + QString::number(j)});
                b->setIcon(0, frameIcon);
                a->addChild(b);
            }
            top->addChild(a);
        }
        tree.addTopLevelItem(top);
        tree.expandAll();
    }
}

// The scene replaced by the 10,000 cubes, as frames or merged, seen whole.
void SetUpCubes(bool merged) {
    TDesignForm& f = *gForm;
    ClearFrame(f.IScene.Get());
    manymesh::AddCubes(f.IRM, f.IScene.Get(), merged);
    f.RebuildTree();
    FitCamera(f.IScene.Get(), f.Vport->IRMVport.Get(), 1);
}

void BM_ClickRedraw(benchmark::State& state) {
    SetUpCubes(state.range(0) != 0);
    TD3dView* view = gForm->D3dView;
    for (auto _ : state) view->Redraw();
}


}  // namespace

int main(int argc, char** argv) {
    BenchEditor editor(argc, argv, gForm);

    benchmark::Initialize(&argc, argv);
    RunRecorder reporter;
    SetUpBigFrame();
    benchmark::RegisterBenchmark("RenderAlone/1M_triangles", BM_RenderAlone)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RedrawWithViewRedraw/1M_triangles", BM_RedrawWithViewRedraw)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FrameBox/1M_triangles", BM_FrameBox)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();

    SetUpManyFrames();
    benchmark::RegisterBenchmark("QtTreeWidget/10000_nodes", BM_QtTreeWidget)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RebuildTree/10000_frames", BM_RebuildTree)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();

    benchmark::RegisterBenchmark("ClickRedraw/10k_meshes", BM_ClickRedraw)->Arg(0)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ClickRedraw/one_mesh", BM_ClickRedraw)->Arg(1)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    reporter.PrintRatio("Redraw / render alone", "RedrawWithViewRedraw", "RenderAlone", 1.5);
    reporter.PrintRatio("Rebuild Tree / QTreeWidget", "RebuildTree", "QtTreeWidget", 2.0);
    reporter.PrintRatio("Redraw of 10,000 one-cube frames / the same cubes in one mesh", "ClickRedraw/10k_meshes",
                        "ClickRedraw/one_mesh", 1.3);
    return 0;
}
