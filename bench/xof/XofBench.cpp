// Loads and saves a generated 1,000,000-vertex, 2,000,000-face mesh (normals,
// texture coordinates, one material) in every X-file encoding, with our
// engine and with Assimp, alternating A, B, A, B. Each run is a fresh child
// process, so its time and peak memory are its own.
//
// With --open QX, what a user waits for instead: the whole `QX info` process
// on each file against a whole process that imports it with Assimp, both
// started fresh (fork and exec), each side twice in a row, timed from start
// to exit by this process, peak memory from wait4.
//
// With --scene-save, only the Save Scene row: the editor's scene writer
// (SaveSceneFile) on a scene holding the mesh, against the engine's own text
// save of the same mesh and Assimp's X export, each in its own child.
//
//   xof_bench [--rounds N] [--dir FOLDER] [--side N] [--open QX] [--scene-save 1]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Material.h"
#include "engine/MeshBuilder.h"
#include "engine/XofError.h"
#include "engine/xof/Mszip.h"
#include "engine/xof/Writer.h"
#include "xfile/SceneWriter.h"

namespace {

int gSide = 1000;  // vertices per grid side: side^2 vertices, 2 (side-1)^2 ~ 2M faces

MeshData Generate() {
    const int n = gSide;
    MeshData d;
    d.positions.reserve(static_cast<std::size_t>(n) * n);
    d.normals.reserve(static_cast<std::size_t>(n) * n);
    d.texcoords.reserve(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float x = static_cast<float>(i) * 0.01f, z = static_cast<float>(j) * 0.01f;
            const float y = std::sin(x * 3.1f) * std::cos(z * 1.7f) * 0.5f;
            d.positions.push_back({x, y, z});
            const float len = std::sqrt(1.0f + y * y);
            d.normals.push_back({-y / len * 0.3f, 1.0f / len, 0.1f * y});
            d.texcoords.push_back({static_cast<float>(i) / static_cast<float>(n - 1),
                                   static_cast<float>(j) / static_cast<float>(n - 1)});
        }
    const std::size_t faces = 2ull * n * n;
    d.faceStart.reserve(faces + 1);
    d.cornerVertex.reserve(faces * 3);
    d.faceStart.push_back(0);
    auto tri = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        d.cornerVertex.insert(d.cornerVertex.end(), {a, b, c});
        d.faceStart.push_back(static_cast<std::uint32_t>(d.cornerVertex.size()));
    };
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const std::uint32_t v = static_cast<std::uint32_t>(j * n + i);
            tri(v, v + static_cast<std::uint32_t>(n), v + 1);
            tri(v + 1, v + static_cast<std::uint32_t>(n), v + static_cast<std::uint32_t>(n) + 1);
        }
    // Top up to exactly 2 n^2 faces (2,000,000 at n = 1000) with a second
    // layer of triangles over the first rows.
    for (std::uint32_t k = 0; d.FaceCount() < 2u * static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(n); ++k)
        tri(k, k + 1, k + static_cast<std::uint32_t>(n));
    d.cornerNormal = d.cornerVertex;
    auto material = RefPtr<IDirect3DRMMaterial>::Adopt(new IDirect3DRMMaterial(12.0f));
    material->SetSpecular(0.5f, 0.5f, 0.5f);
    d.materials.push_back(material);
    const std::uint32_t fc = d.FaceCount();
    d.faceMaterial.assign(fc, 0);
    d.faceColor.assign(fc, 0xFFC08040u);
    d.faceTexture.assign(fc, MeshData::kNoIndex);
    return d;
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Run {
    double seconds = -1;  // the timed part, as measured by the child
    double peakMB = 0;
    double cpuSeconds = 0;  // user + system time of the whole child
    std::string note;
};

// Runs `work` in a child process; work returns its timed seconds (negative
// on failure) and may fill a note.
Run InChild(const std::function<double(std::string&)>& work) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string note;
        double s = work(note);
        std::string msg = std::to_string(s) + "\n" + note;
        if (write(fds[1], msg.data(), msg.size()) < 0) _exit(3);
        _exit(0);
    }
    close(fds[1]);
    std::string msg;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) msg.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    Run r;
    std::istringstream in(msg);
    in >> r.seconds;
    std::getline(in, r.note);
    std::getline(in, r.note);
    r.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) r.seconds = -1;
    return r;
}

double FileMB(const std::string& path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    return static_cast<double>(f.tellg()) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

double OurLoad(const std::string& path, std::string& note) {
    auto builder = RefPtr<IDirect3DRMMeshBuilder>::Adopt(new IDirect3DRMMeshBuilder());
    const double t0 = Now();
    HRESULT hr = builder->Load(path.c_str(), nullptr, D3DRMLOAD_FROMFILE, nullptr, nullptr);
    const double t1 = Now();
    if (FAILED(hr)) {
        note = LastXofError();
        return -1;
    }
    note = std::to_string(builder->GetVertexCount()) + " vertices";
    return t1 - t0;
}

double AssimpLoad(const std::string& path, std::string& note) {
    Assimp::Importer importer;
    const double t0 = Now();
    const aiScene* scene = importer.ReadFile(path, 0);
    const double t1 = Now();
    if (!scene) {
        note = importer.GetErrorString();
        return -1;
    }
    return t1 - t0;
}

double OurSave(const std::string& path, D3DRMXOFFORMAT format, std::string& note) {
    auto builder = RefPtr<IDirect3DRMMeshBuilder>::Adopt(new IDirect3DRMMeshBuilder());
    builder->MutableData() = Generate();
    builder->Changed();
    const double t0 = Now();
    HRESULT hr = builder->Save(path.c_str(), format, D3DRMXOFSAVE_ALL);
    const double t1 = Now();
    if (FAILED(hr)) {
        note = LastXofError();
        return -1;
    }
    // The saved file must reload bit-exactly.
    auto back = RefPtr<IDirect3DRMMeshBuilder>::Adopt(new IDirect3DRMMeshBuilder());
    if (FAILED(back->Load(path.c_str(), nullptr, D3DRMLOAD_FROMFILE, nullptr, nullptr))) {
        note = "reload failed: " + LastXofError();
        return -1;
    }
    const MeshData& a = builder->Data();
    const MeshData& b = back->Data();
    const bool same = a.positions.size() == b.positions.size() &&
                      std::memcmp(a.positions.data(), b.positions.data(), a.positions.size() * 12) == 0 &&
                      a.normals.size() == b.normals.size() &&
                      std::memcmp(a.normals.data(), b.normals.data(), a.normals.size() * 12) == 0 &&
                      std::memcmp(a.texcoords.data(), b.texcoords.data(), a.texcoords.size() * 8) == 0 &&
                      a.cornerVertex == b.cornerVertex && a.cornerNormal == b.cornerNormal;
    note = same ? "reloads bit-exactly" : "RELOAD DIFFERS";
    return same ? t1 - t0 : -1;
}

double AssimpSave(const std::string& from, const std::string& path, std::string& note) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(from, 0);
    if (!scene) {
        note = importer.GetErrorString();
        return -1;
    }
    Assimp::Exporter exporter;
    const double t0 = Now();
    aiReturn r = exporter.Export(scene, "x", path);
    const double t1 = Now();
    if (r != aiReturn_SUCCESS) {
        note = exporter.GetErrorString();
        return -1;
    }
    return t1 - t0;
}

// The timed part of a save, wall and processor seconds, told back through
// the child's note.
double Timed(const std::function<HRESULT()>& save, std::string& note) {
    const double c0 = CpuNow(), t0 = Now();
    const HRESULT hr = save();
    const double t1 = Now(), c1 = CpuNow();
    if (FAILED(hr)) {
        note = "failed: " + LastXofError();
        return -1;
    }
    note = std::to_string(c1 - c0);
    return t1 - t0;
}

// The editor's Save Scene of a scene frame holding one frame that shows the
// mesh, and the engine's own text save of the same builder.
double SceneSave(const std::string& path, bool scene, std::string& note) {
    RefPtr<IDirect3DRM> rm;
    Direct3DRMCreate(rm.Put());
    RefPtr<IDirect3DRMFrame> root, holder;
    rm->CreateFrame(nullptr, root.Put());
    rm->CreateFrame(root.Get(), holder.Put());
    root->SetName("The_Scene");
    holder->SetName("Grid");
    auto builder = RefPtr<IDirect3DRMMeshBuilder>::Adopt(new IDirect3DRMMeshBuilder());
    builder->SetName("Grid");
    builder->MutableData() = Generate();
    builder->Changed();
    holder->AddVisual(builder.Get());
    if (scene)
        return Timed([&] { return SaveSceneFile(root.Get(), path.c_str(), D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL); },
                     note);
    return Timed([&] { return builder->Save(path.c_str(), D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL); }, note);
}

// Save Scene against the engine's text save (goal: at most 1.3 times) and
// against Assimp's X export (goal: at least 20 times faster), alternating.
void ReportSceneSave(const std::string& dir, const std::string& from, int rounds) {
    const std::string scenePath = dir + "/scene_saved.x", meshPath = dir + "/mesh_saved.x",
                      theirPath = dir + "/assimp_scene_saved.x";
    std::vector<double> scene, sceneCpu, mesh, meshCpu, theirs;
    std::string notes;
    double scenePeak = 0;
    for (int i = 0; i < rounds; ++i) {
        Run a = InChild([&](std::string& note) { return SceneSave(scenePath, true, note); });
        Run b = InChild([&](std::string& note) { return SceneSave(meshPath, false, note); });
        Run c = InChild([&](std::string& note) { return AssimpSave(from, theirPath, note); });
        for (const Run* r : {&a, &b, &c})
            if (r->seconds < 0) notes += " failed: " + r->note;
        scene.push_back(a.seconds), sceneCpu.push_back(std::atof(a.note.c_str()));
        mesh.push_back(b.seconds), meshCpu.push_back(std::atof(b.note.c_str()));
        theirs.push_back(c.seconds);
        scenePeak = std::max(scenePeak, a.peakMB);
    }
    const double s = Median(scene), sc = Median(sceneCpu), m = Median(mesh), mc = Median(meshCpu),
                 t = Median(theirs);
    std::printf("save scene %7.1f MB  SaveSceneFile %6.3f s (cpu %6.3f s, peak %4.0f MB)  engine text save %6.3f s"
                " (cpu %6.3f s)  assimp %6.3f s  scene/engine %4.2fx (cpu %4.2fx, goal 1.3x)"
                "  assimp/scene %5.1fx (goal 20x)%s\n",
                FileMB(scenePath), s, sc, scenePeak, m, mc, t, s / m, sc / mc, t / s, notes.c_str());
}

// Runs argv as a child with its output discarded; wall seconds from fork to
// exit (negative when it fails) and its peak resident memory.
Run Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const double t0 = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    Run r;
    r.seconds = Now() - t0;
    r.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    r.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        r.note = "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        r.seconds = -1;
    }
    return r;
}

// The Assimp side of --open: a process that only imports the file.
int AssimpImportProcess(const char* path) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene) {
        std::fprintf(stderr, "assimp: %s\n", importer.GetErrorString());
        return 1;
    }
    std::printf("%u meshes\n", scene->mNumMeshes);
    return 0;
}

struct Row {
    std::string what;
    double mb;
    std::vector<double> ours, theirs;
    double ourPeak = 0, theirPeak = 0;
    std::string note;
};

void Report(const Row& r, double goal, bool memory) {
    const double a = Median(r.ours), b = Median(r.theirs);
    const double vertices = static_cast<double>(gSide) * gSide;
    std::printf("%-22s %7.1f MB  ours %7.3f s (%6.1f MB/s, %5.2f Mvert/s, peak %6.0f MB)  assimp %7.3f s (peak %6.0f MB)"
                "  ratio %5.2fx (goal %gx)%s  %s\n",
                r.what.c_str(), r.mb, a, r.mb / a, vertices / a / 1e6, r.ourPeak, b, r.theirPeak, b / a, goal,
                memory ? (r.ourPeak <= r.theirPeak / 2 ? ", memory ok" : ", MEMORY OVER HALF") : "",
                r.note.c_str());
}

struct OpenFile {
    const char* what;
    std::string path;
    double goal;
};

// One side's runs of --open: the first and second of each pair, the second
// runs' processor time, and the highest peak.
struct OpenSide {
    std::vector<double> first, again, cpu;
    double peak = 0;

    void RunPair(const std::vector<std::string>& args, const char* name, std::string& note) {
        for (int run = 0; run < 2; ++run) {
            const Run r = Spawn(args);
            if (r.seconds < 0) note += std::string(" ") + name + " failed: " + r.note;
            (run == 0 ? first : again).push_back(r.seconds);
            if (run == 1) cpu.push_back(r.cpuSeconds);
            peak = std::max(peak, r.peakMB);
        }
    }
};

// Whole processes: each round runs qx info twice in a row, then the Assimp
// import twice in a row; the memory goal is a peak of at most 0.3 times
// Assimp's. The second run of a pair starts where its own side left the
// machine; the first starts right after the other side freed its memory. On
// a virtual machine that hands freed memory back to its host, the first
// touch of such pages waits for the host (a first run of qx info on the
// binary file can take four times as long), so both figures are shown. The
// processor time (user + system) is shown too: on a machine that other work
// keeps busy it tells more than the wall time.
void ReportOpen(const std::string& self, const std::string& qx, const std::vector<OpenFile>& files,
                int rounds) {
    for (const OpenFile& f : files) {
        OpenSide ours, theirs;
        std::string note;
        for (int i = 0; i < rounds; ++i) {
            ours.RunPair({qx, "info", f.path}, "qx", note);
            theirs.RunPair({self, "--assimp-import", f.path}, "assimp", note);
        }
        const double a = Median(ours.again), b = Median(theirs.again);
        const double ac = Median(ours.cpu), bc = Median(theirs.cpu);
        const double a1 = Median(ours.first), b1 = Median(theirs.first);
        std::printf("%-23s %6.1f MB  qx info %6.3f s (cpu %6.3f s, peak %4.0f MB)  assimp %6.3f s (cpu %6.3f s,"
                    " peak %4.0f MB)  ratio %5.2fx (cpu %5.2fx, goal %gx)  memory %4.2fx (goal 0.3x)"
                    "  first runs %6.3f s / %6.3f s = %5.2fx%s\n",
                    f.what, FileMB(f.path), a, ac, ours.peak, b, bc, theirs.peak, b / a, bc / ac, f.goal,
                    ours.peak / theirs.peak, a1, b1, b1 / a1, note.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[1], "--assimp-import")) return AssimpImportProcess(argv[2]);
    int rounds = 3;
    std::string dir = "/tmp/quorrel-xof-bench";
    std::string qx;
    bool sceneSaveOnly = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
        else if (!std::strcmp(argv[i], "--side")) gSide = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--open")) qx = argv[i + 1];
        else if (!std::strcmp(argv[i], "--scene-save")) sceneSaveOnly = std::atoi(argv[i + 1]) != 0;
    }
    if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0) return 1;
    const std::string txt = dir + "/mesh_txt.x", bin = dir + "/mesh_bin.x", tzip = dir + "/mesh_tzip.x",
                      bzip = dir + "/mesh_bzip.x";
    // The files, written once by a child.
    Run gen = InChild([&](std::string& note) {
        MeshData d = Generate();
        for (auto [path, format] : {std::pair{txt, D3DRMXOF_TEXT}, std::pair{bin, D3DRMXOF_BINARY}}) {
            std::string bytes = xof::WriteMeshString(d, "Grid", format, D3DRMXOFSAVE_ALL);
            std::ofstream(path, std::ios::binary) << bytes;
            std::string header = bytes.substr(0, 16);
            std::memcpy(&header[8], format == D3DRMXOF_TEXT ? "tzip" : "bzip", 4);
            std::ofstream(format == D3DRMXOF_TEXT ? tzip : bzip, std::ios::binary)
                << xof::MszipCompress(header, bytes.substr(16));
        }
        note = std::to_string(d.positions.size()) + " vertices, " + std::to_string(d.FaceCount()) + " faces";
        return 0.0;
    });
    // Written back before any timing, so the disk's writeback of the fresh
    // files does not run during the first processes measured.
    ::sync();
    std::printf("mesh: %s; %d rounds, alternating ours / Assimp\n", gen.note.c_str(), rounds);
    if (sceneSaveOnly) {
        ReportSceneSave(dir, txt, rounds);
        return 0;
    }
    if (!qx.empty()) {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return 1;
        self[n] = 0;
        ReportOpen(self, qx,
                   {{"open text", txt, 8},
                    {"open binary", bin, 10},
                    {"open compressed text", tzip, 4},
                    {"open compressed binary", bzip, 5}},
                   rounds);
        return 0;
    }

    const struct {
        const char* what;
        std::string path;
        double goal;
    } kLoads[] = {{"load text", txt, 5}, {"load binary", bin, 10}, {"load compressed text", tzip, 3},
                  {"load compressed binary", bzip, 5}};
    for (const auto& l : kLoads) {
        Row row{l.what, FileMB(l.path), {}, {}, 0, 0, ""};
        for (int i = 0; i < rounds; ++i) {
            Run a = InChild([&](std::string& note) { return OurLoad(l.path, note); });
            Run b = InChild([&](std::string& note) { return AssimpLoad(l.path, note); });
            if (a.seconds < 0) row.note += " ours failed: " + a.note;
            if (b.seconds < 0) row.note += " assimp failed: " + b.note;
            row.ours.push_back(a.seconds);
            row.theirs.push_back(b.seconds);
            row.ourPeak = std::max(row.ourPeak, a.peakMB);
            row.theirPeak = std::max(row.theirPeak, b.peakMB);
        }
        Report(row, l.goal, true);
    }
    const struct {
        const char* what;
        D3DRMXOFFORMAT format;
        double goal;
    } kSaves[] = {{"save text", D3DRMXOF_TEXT, 5}, {"save binary", D3DRMXOF_BINARY, 20}};
    for (const auto& s : kSaves) {
        const std::string out = dir + "/saved.x", theirOut = dir + "/assimp_saved.x";
        Row row{s.what, 0, {}, {}, 0, 0, ""};
        for (int i = 0; i < rounds; ++i) {
            Run a = InChild([&](std::string& note) { return OurSave(out, s.format, note); });
            Run b = InChild([&](std::string& note) { return AssimpSave(txt, theirOut, note); });
            row.note = a.note;
            if (b.seconds < 0) row.note += " assimp failed: " + b.note;
            row.ours.push_back(a.seconds);
            row.theirs.push_back(b.seconds);
            row.ourPeak = std::max(row.ourPeak, a.peakMB);
            row.theirPeak = std::max(row.theirPeak, b.peakMB);
        }
        row.mb = FileMB(out);
        Report(row, s.goal, false);
    }
    ReportSceneSave(dir, txt, rounds);
    return 0;
}
