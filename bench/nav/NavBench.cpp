// Keypad navigation in the main window at a 640 x 480 view of a scene of
// about 100,000 triangles: one navigation step (key event, binding, camera
// transform, render, present) against one plain render and present of the
// same view in the same run. Goal: at most 1.05 times, so that navigating
// runs at the render's rate and our own work never costs a frame.
// BM_StepAgainstRenderInterleaved times the two in turn, the fairer figure
// on a loaded machine. BM_KeyDispatch is that own work alone: the key event up to the moved
// camera, without the render.
// Run: QT_QPA_PLATFORM=offscreen build/dev/bench/nav/bench_nav
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

#include "bench/common/BenchGrid.h"
#include "bench/common/RunRecorder.h"
#include "d3dvcs/TD3dView.h"
#include "forms/FrmDesgn.h"
#include "scene/Clear.h"

namespace {

std::unique_ptr<TDesignForm> gForm;

// A grid of side x side quads (2 * side^2 triangles), gently waved so that
// the depth test has work to do.
void AddGrid(IDirect3DRM* rm, IDirect3DRMFrame* frame, int side) {
    RefPtr<IDirect3DRMMeshBuilder> b;
    rm->CreateMeshBuilder(b.Put());
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i) b->AddVertex(i * 0.1f, ((i + j) % 7) * 0.02f, j * 0.1f);
    AddGridFaces(b.Get(), side);
    frame->AddVisual(b.Get());
}

void SetUpScene() {
    TDesignForm& f = *gForm;
    f.show();
    QApplication::processEvents();
    // Make the view itself 640 x 480.
    const QSize extra = f.size() - f.D3dView->size();
    f.resize(QSize(640, 480) + extra);
    QApplication::processEvents();
    RefPtr<IDirect3DRMFrame> terrain;
    f.IRM->CreateFrame(f.IScene.Get(), terrain.Put());
    terrain->SetName("Terrain");
    AddGrid(f.IRM, terrain.Get(), 224);  // 100,352 triangles
    f.RebuildTree();
    FitCamera(f.IScene.Get(), f.Vport->IRMVport.Get(), 1);
    f.D3dView->Redraw();
    std::printf("view %d x %d\n", f.D3dView->width(), f.D3dView->height());
}

void SendKey(QWidget* w, QEvent::Type type, Qt::Key key) {
    QKeyEvent e(type, key, Qt::KeypadModifier);
    QApplication::sendEvent(w, &e);
}

void BM_PlainRender(benchmark::State& state) {
    TD3dView* view = gForm->D3dView;
    for (auto _ : state) {
        view->Redraw();
        view->repaint();
    }
}

// Numpad 4 and 6 in turn: the camera swings one degree back and forth, so
// every step renders nearly the same picture as the plain render.
void BM_KeypadStep(benchmark::State& state) {
    TD3dView* view = gForm->D3dView;
    bool left = true;
    for (auto _ : state) {
        const Qt::Key key = left ? Qt::Key_4 : Qt::Key_6;
        SendKey(view, QEvent::KeyPress, key);
        SendKey(view, QEvent::KeyRelease, key);
        view->repaint();
        left = !left;
    }
}

// The plain render, the key step and a render after turning the camera by
// hand (a Tick, as the key step ends in), each timed on its own and in
// turn, so that all see the same load on a shared machine; the counters
// give their means and ratios.
void BM_StepAgainstRenderInterleaved(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    TD3dView* view = gForm->D3dView;
    IDirect3DRMFrame* camera = gForm->Vport->GetCamera();
    double plain = 0, step = 0, turned = 0;
    bool left = true;
    for (auto _ : state) {
        // A render after turning the camera by hand: what the step costs
        // with none of the key path.
        const auto tt = Clock::now();
        camera->AddRotation(D3DRMCOMBINE_BEFORE, 0, 1, 0, left ? 0.0174533f : -0.0174533f);
        view->Tick();
        view->repaint();
        camera->AddRotation(D3DRMCOMBINE_BEFORE, 0, 1, 0, left ? -0.0174533f : 0.0174533f);
        const auto t0 = Clock::now();
        view->Redraw();
        view->repaint();
        const auto t1 = Clock::now();
        const Qt::Key key = left ? Qt::Key_4 : Qt::Key_6;
        SendKey(view, QEvent::KeyPress, key);
        SendKey(view, QEvent::KeyRelease, key);
        view->repaint();
        const auto t2 = Clock::now();
        plain += std::chrono::duration<double, std::milli>(t1 - t0).count();
        step += std::chrono::duration<double, std::milli>(t2 - t1).count();
        turned += std::chrono::duration<double, std::milli>(t0 - tt).count();
        left = !left;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plain / n;
    state.counters["step_ms"] = step / n;
    state.counters["turned_ms"] = turned / n;
    state.counters["step_per_plain"] = plain > 0 ? step / plain : 0;
    state.counters["step_per_turned"] = turned > 0 ? step / turned : 0;
}

// The key event up to the moved camera, without the render.
void BM_KeyDispatch(benchmark::State& state) {
    TD3dView* view = gForm->D3dView;
    bool left = true;
    for (auto _ : state) {
        TMessage m{WM_KEYDOWN, static_cast<std::uint32_t>(left ? 100 : 102), 1, 0};
        benchmark::DoNotOptimize(view->DispatchBindingsWith(m, 0));
        left = !left;
    }
}

BENCHMARK(BM_PlainRender)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KeypadStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StepAgainstRenderInterleaved)->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_KeyDispatch)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());  // no Default.x
    gForm = std::make_unique<TDesignForm>();
    SetUpScene();
    benchmark::Initialize(&argc, argv);
    RunRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    recorder.PrintRatio("keypad step / plain render", "BM_KeypadStep", "BM_PlainRender", 1.05);
    gForm.reset();
    benchmark::Shutdown();
    return 0;
}
