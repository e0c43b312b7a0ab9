// Mouse manipulation on a selection of 1M triangles: each move event's
// transform and render against one render of the same scene.
// - Frame drag: a frame holding 100 meshes, dragged with the right button
//   and turned with the left.
// - Builder drag: a frame holding one builder of 1M triangles, selected as
//   builder (the drag moves its frame).
// - The builder steps of the panel (Translate, RotateVertices), which
//   change every vertex, for comparison.
// Goal: each drag event at most 1.2 times one render.
// The renderer works on several threads, so the ratios are printed for the
// process's CPU time (all threads; steady on a busy machine) as well as for
// wall time.
// Run: QT_QPA_PLATFORM=offscreen build/dev/bench/transform/bench_transform
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/BenchEditor.h"
#include "bench/common/BenchGrid.h"
#include "bench/common/RunRecorder.h"
#include "d3dvcs/TD3dView.h"
#include "error/ScriptedUi.h"
#include "forms/FrmDesgn.h"
#include "scene/Clear.h"

namespace {

std::unique_ptr<TDesignForm> gForm;
ScriptedUi gUi;

// A grid of side x side quads (2 * side^2 triangles) in the plane at depth
// z, facing the camera that FitCamera places, so that small turns change
// little of what the image shows.
RefPtr<IDirect3DRMMeshBuilder> Grid(int side, float z) {
    RefPtr<IDirect3DRMMeshBuilder> b;
    gForm->IRM->CreateMeshBuilder(b.Put());
    const float step = 7.1f / side;
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i) b->AddVertex(i * step, j * step, z);
    AddGridFaces(b.Get(), side, true);
    return b;
}

// A frame under the scene: 100 meshes of 71 x 71 quads, or one of 710 x 710
// (about 1M triangles either way).
RefPtr<IDirect3DRMFrame> MakeSelection(bool oneBuilder) {
    TDesignForm& f = *gForm;
    RefPtr<IDirect3DRMFrame> frame;
    f.IRM->CreateFrame(f.IScene.Get(), frame.Put());
    if (oneBuilder) {
        // A loose vertex gives the box the frame case's depth, which
        // FitCamera needs to frame it the same way.
        RefPtr<IDirect3DRMMeshBuilder> grid = Grid(710, 0);
        grid->AddVertex(0, 0, 4.95f);
        frame->AddVisual(grid.Get());
    } else {
        for (int m = 0; m < 100; ++m) frame->AddVisual(Grid(71, m * 0.05f).Get());
    }
    f.ISelFrame = frame;
    f.ISelBuilder = nullptr;
    if (oneBuilder) f.ISelBuilder = RefPtr<IDirect3DRMMeshBuilder>(
                        static_cast<IDirect3DRMMeshBuilder*>(frame->Visuals()[0].Get()));
    FitCamera(f.IScene.Get(), f.Vport->IRMVport.Get(), 1);
    f.D3dView->Redraw();
    return frame;
}

void Remove(IDirect3DRMFrame* frame) {
    TDesignForm& f = *gForm;
    f.ISelFrame = nullptr;
    f.ISelBuilder = nullptr;
    ClearFrame(frame);
    f.IScene->DeleteChild(frame);
}

// Share of the view's pixels that differ from the black background, to
// show that the selection fills the image.
double Covered() {
    const QImage image = gForm->D3dView->PresentedImage();
    long long covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) covered += (image.pixel(x, y) & 0xFFFFFF) != 0;
    return image.isNull() ? 0 : double(covered) / (double(image.width()) * image.height());
}

void BM_Render(benchmark::State& state) {
    RefPtr<IDirect3DRMFrame> sel = MakeSelection(state.range(0) != 0);
    for (auto _ : state) gForm->D3dView->Redraw();
    state.counters["covered"] = Covered();
    Remove(sel.Get());
}

// Move events back and forth by a few pixels with the given button held.
void BM_Drag(benchmark::State& state) {
    TDesignForm& f = *gForm;
    RefPtr<IDirect3DRMFrame> sel = MakeSelection(state.range(0) != 0);
    const TShiftState button = state.range(1) ? ssLeft : ssRight;
    f.LastX = 400;
    f.LastY = 300;
    int step = 0;
    for (auto _ : state) {
        const int d = (step++ & 1) ? -3 : 3;
        f.VportMouseMove(f.Vport, button, f.LastX + d, f.LastY + d);
    }
    state.counters["covered"] = Covered();
    Remove(sel.Get());
}

void BM_BuilderStep(benchmark::State& state) {
    TDesignForm& f = *gForm;
    RefPtr<IDirect3DRMFrame> sel = MakeSelection(true);
    f.edRot->setText("1");
    QToolButton* button = state.range(0) ? f.sbRotyPlus : f.sbPosxPlus;
    for (auto _ : state) {
        if (state.range(0))
            f.RotateClick(button);
        else
            f.PositionClick(button);
    }
    Remove(sel.Get());
}

}  // namespace

int main(int argc, char** argv) {
    BenchEditor editor(argc, argv, gForm, &gUi);
    gForm->Manip->setChecked(true);

    benchmark::Initialize(&argc, argv);
    RunRecorder reporter;
    auto add = [](const char* name, void (*fn)(benchmark::State&), std::vector<int64_t> args) {
        benchmark::RegisterBenchmark(name, fn)
            ->Args(args)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
    };
    add("Render/frame", BM_Render, {0});
    add("RightDrag/frame", BM_Drag, {0, 0});
    add("LeftDrag/frame", BM_Drag, {0, 1});
    add("Render/builder", BM_Render, {1});
    add("RightDrag/builder", BM_Drag, {1, 0});
    add("LeftDrag/builder", BM_Drag, {1, 1});
    add("TranslateStep/builder", BM_BuilderStep, {0});
    add("RotateStep/builder", BM_BuilderStep, {1});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const struct {
        const char* what;
        const char* run;
        const char* render;
        double goal;  // 0: no goal
    } kRatios[] = {
        {"Right-drag event / render, frame of 100 meshes", "RightDrag/frame", "Render/frame", 1.2},
        {"Left-drag event / render, frame of 100 meshes", "LeftDrag/frame", "Render/frame", 1.2},
        {"Right-drag event / render, one builder", "RightDrag/builder", "Render/builder", 1.2},
        {"Left-drag event / render, one builder", "LeftDrag/builder", "Render/builder", 1.2},
        {"Translate step / render, one builder", "TranslateStep", "Render/builder", 0},
        {"Rotate step / render, one builder", "RotateStep", "Render/builder", 0},
    };
    for (const auto& r : kRatios) reporter.PrintCpuRatio(r.what, r.run, r.render, r.goal);
    return 0;
}
