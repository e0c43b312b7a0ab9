// The editor's start-up on a large Default.x against the engine alone doing
// the same work: loading the file and rendering one frame at the editor's
// device and viewport size. Each side is a fresh process (this program run
// again), timed from its start to its first frame by this process, peak
// memory from wait4; the two alternate, and medians are reported.
//
//   QT_QPA_PLATFORM=offscreen editor_start_bench FILE.x [--rounds N]
//
// Goals: editor time at most 1.3 times the engine's, peak at most 1.5 times.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d3dvcs/TD3dView.h"
#include "engine/Engine.h"
#include "forms/FrmDesgn.h"
#include "scene/Clear.h"

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sizes the editor's first frame was drawn at, handed to the engine side.
struct Sizes {
    int device[2] = {0, 0};
    int view[2] = {0, 0};
};

void Signal(int fd, const Sizes& s) {
    const std::string line = std::to_string(s.device[0]) + " " + std::to_string(s.device[1]) + " " +
                             std::to_string(s.view[0]) + " " + std::to_string(s.view[1]) + "\n";
    if (write(fd, line.data(), line.size()) < 0) _exit(3);
}

// The editor as app/main.cpp starts it, in a folder whose Default.x is the
// file; reports at the end of the first redraw after the window is shown
// and leaves without tearing the scene down.
int EditorChild(const char* folder, int fd) {
    if (!QDir::setCurrent(QString::fromLocal8Bit(folder))) return 2;
    int argc = 1;
    char name[] = "quorrel";
    char* argv[] = {name, nullptr};
    const double t0 = Now();
    QApplication app(argc, argv);
    const double t1 = Now();
    auto* form = new TDesignForm();
    const double t2 = Now();
    TD3dView* view = form->D3dView;
    auto redraw = view->OnRedraw;
    view->OnRedraw = [=](TD3dView* sender) {
        if (redraw) redraw(sender);
        if (!view->isVisible() || !view->IRMDevice) {
            std::fprintf(stderr, "editor: redraw before the window shows\n");
            return;
        }
        Sizes s;
        s.device[0] = static_cast<int>(view->IRMDevice->GetWidth());
        s.device[1] = static_cast<int>(view->IRMDevice->GetHeight());
        s.view[0] = view->width();
        s.view[1] = view->height();
        // Where the time went, on standard error (the parent reads the
        // pipe only).
        std::fprintf(stderr, "editor: application %.3f s, main window with its load %.3f s, show to "
                     "first frame %.3f s\n", t1 - t0, t2 - t1, Now() - t2);
        Signal(fd, s);
        _exit(0);
    };
    form->showMaximized();
    return QApplication::exec() == 0 ? 4 : 5;  // never reached on success
}

// The engine alone: the editor's root, camera and scene frames, the file
// loaded into the scene, the camera fitted, one frame rendered.
int EngineChild(const char* file, const Sizes& s, int fd) {
    const double t0 = Now();
    RefPtr<IDirect3DRM> rm;
    RefPtr<IDirect3DRMFrame> root, camera, scene;
    RefPtr<IDirectDraw> ddraw;
    RefPtr<IDirectDrawClipper> clipper;
    RefPtr<IDirect3DRMDevice> device;
    RefPtr<IDirect3DRMViewport> viewport;
    if (FAILED(Direct3DRMCreate(rm.Put())) || FAILED(rm->CreateFrame(nullptr, root.Put())) ||
        FAILED(rm->CreateFrame(root.Get(), camera.Put())) ||
        FAILED(rm->CreateFrame(root.Get(), scene.Put())))
        return 2;
    if (FAILED(scene->Load(file, nullptr, D3DRMLOAD_FROMFILE, nullptr, nullptr))) return 3;
    static int window;  // any stable address serves as the window token
    if (FAILED(DirectDrawCreate(nullptr, ddraw.Put(), nullptr)) ||
        FAILED(ddraw->CreateClipper(0, clipper.Put(), nullptr)) ||
        FAILED(clipper->SetHWnd(0, reinterpret_cast<WindowToken>(&window))) ||
        FAILED(rm->CreateDeviceFromClipper(clipper.Get(), nullptr, s.device[0], s.device[1],
                                           device.Put())) ||
        FAILED(rm->CreateViewport(device.Get(), camera.Get(), 0, 0, static_cast<DWORD>(s.view[0]),
                                  static_cast<DWORD>(s.view[1]), viewport.Put())))
        return 4;
    viewport->SetBack(3333.0f);
    FitCamera(scene.Get(), viewport.Get(), 1);
    const double t1 = Now();
    rm->Tick(1.0f);
    std::fprintf(stderr, "engine: load and fit %.3f s, first frame %.3f s\n", t1 - t0, Now() - t1);
    Signal(fd, s);
    _exit(0);
}

struct Run {
    double seconds = -1;
    double peakMB = 0;
    Sizes sizes;
};

// Runs this program again with args; times it until it writes its line.
Run Spawn(const std::string& self, const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::vector<std::string> all{self};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(std::to_string(fds[1]));
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const double t0 = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string line;
    char buf[128];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        if (line.empty()) line.push_back(' ');  // mark the time of the first byte
        line.append(buf, static_cast<std::size_t>(n));
        if (line.back() == '\n') break;
    }
    const double t1 = Now();
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    Run r;
    r.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        std::sscanf(line.c_str(), "%d %d %d %d", &r.sizes.device[0], &r.sizes.device[1],
                    &r.sizes.view[0], &r.sizes.view[1]) == 4)
        r.seconds = t1 - t0;
    return r;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && !std::strcmp(argv[1], "--editor")) return EditorChild(argv[2], std::atoi(argv[3]));
    if (argc == 8 && !std::strcmp(argv[1], "--engine")) {
        Sizes s;
        for (int i = 0; i < 4; ++i) (i < 2 ? s.device[i] : s.view[i - 2]) = std::atoi(argv[3 + i]);
        return EngineChild(argv[2], s, std::atoi(argv[7]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc < 2) {
        std::fputs("usage: editor_start_bench FILE.x [--rounds N]\n", stderr);
        return 2;
    }
    int rounds = 3;
    if (argc == 4 && !std::strcmp(argv[2], "--rounds")) rounds = std::atoi(argv[3]);
    const std::string file = QDir(QString::fromLocal8Bit(argv[1])).absolutePath().toStdString();
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    char folder[] = "/tmp/quorrel-start-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string link = std::string(folder) + "/Default.x";
    if (symlink(file.c_str(), link.c_str()) != 0) return 1;

    std::vector<double> editor, engine;
    double editorPeak = 0, enginePeak = 0;
    for (int i = 0; i < rounds; ++i) {
        const Run e = Spawn(self, {"--editor", folder});
        const Sizes& s = e.sizes;
        const Run g = Spawn(self, {"--engine", file, std::to_string(s.device[0]), std::to_string(s.device[1]),
                                   std::to_string(s.view[0]), std::to_string(s.view[1])});
        if (e.seconds < 0 || g.seconds < 0) {
            std::fprintf(stderr, "round %d failed (editor %.3f, engine %.3f)\n", i, e.seconds, g.seconds);
            continue;
        }
        editor.push_back(e.seconds);
        engine.push_back(g.seconds);
        editorPeak = std::max(editorPeak, e.peakMB);
        enginePeak = std::max(enginePeak, g.peakMB);
        if (i == 0)
            std::printf("device %dx%d, view %dx%d\n", s.device[0], s.device[1], s.view[0], s.view[1]);
    }
    unlink(link.c_str());
    rmdir(folder);
    if (editor.empty()) return 1;
    const double a = Median(editor), b = Median(engine);
    std::printf("editor start to first frame %.3f s (peak %.0f MB)  engine load + first frame %.3f s "
                "(peak %.0f MB)  time %.2fx (goal 1.3x)  memory %.2fx (goal 1.5x)\n",
                a, editorPeak, b, enginePeak, a / b, editorPeak / enginePeak);
    return 0;
}
