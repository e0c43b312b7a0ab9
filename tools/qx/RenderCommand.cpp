// `qx render IN.x OUT.png`: renders an X file headless the way the editor
// shows an opened scene, and writes the image as PNG.
#include "tools/qx/RenderCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Image.h"
#include "scene/Clear.h"
#include "scene/THeadlight.h"
#include "xfile/SceneReader.h"

namespace {

// Settings from the command line; each field starts at the value used when its option is absent.
struct Options {
    std::string input, output;
    int width = 640, height = 480;
    D3DRMRENDERQUALITY quality = D3DRMRENDER_GOURAUD;
    int driver = 0;
    D3DRMTEXTUREQUALITY textureQuality = D3DRMTEXTURE_NEAREST;
    // ARGB with full alpha: opaque black unless --background is given.
    D3DCOLOR background = 0xFF000000u;
    // Extra frames timed after the first one; 0 reports no median.
    int frames = 0;
    int threads = 0;  // 0: the device's default
    bool headlight = true;
};

// Printed to stderr for any parse failure.
void Usage() {
    std::fprintf(stderr,
                 "usage: qx render IN.x OUT.png [--size WxH] "
                 "[--quality wireframe|unlitflat|flat|gouraud|phong] [--driver rgb|mono]\n"
                 "       [--texture-quality nearest|linear|mipnearest|miplinear|linearmipnearest|"
                 "linearmiplinear]\n"
                 "       [--background RRGGBB] [--frames N] [--threads N] [--no-headlight]\n");
}

// Linear search of name/value pairs by exact, case-sensitive match; *out is written only on a
// match.
template <class T>
bool Lookup(const char* text, const std::vector<std::pair<const char*, T>>& table, T* out) {
    for (const auto& [name, value] : table)
        if (std::strcmp(text, name) == 0) {
            *out = value;
            return true;
        }
    return false;
}

// Parses base 10 into *out, which is written only on success.
bool ParseInt(const char* text, int lo, int hi, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Rejects no digits (end == text), trailing text such as "12px", and values outside [lo, hi],
    // both ends included.
    if (end == text || *end || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

// Options that take a value consume the next argument through the ++i at the end of the loop; an
// option given last with no value falls to the "--" branch and fails, and any other word is
// positional.
bool Parse(int argc, char** argv, Options* o) {
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        const char* v = hasValue ? argv[i + 1] : "";
        if (a == "--size" && hasValue) {
            int w = 0, h = 0;
            const char* x = std::strchr(v, 'x');
            if (!x) return false;
            const std::string ws(v, x);
            // "800x600" splits at the first 'x' into "800" and "600"; an empty side such as "800x"
            // fails ParseInt.
            if (!ParseInt(ws.c_str(), 1, 8192, &w) || !ParseInt(x + 1, 1, 8192, &h)) return false;
            o->width = w, o->height = h;
        } else if (a == "--quality" && hasValue) {
            if (!Lookup<D3DRMRENDERQUALITY>(v, {{"wireframe", D3DRMRENDER_WIREFRAME}, {"unlitflat", D3DRMRENDER_UNLITFLAT},
                                                {"flat", D3DRMRENDER_FLAT}, {"gouraud", D3DRMRENDER_GOURAUD},
                                                {"phong", D3DRMRENDER_PHONG}},
                                            &o->quality))
                return false;
        } else if (a == "--driver" && hasValue) {
            if (!Lookup<int>(v, {{"rgb", 0}, {"mono", 1}}, &o->driver)) return false;
        } else if (a == "--texture-quality" && hasValue) {
            if (!Lookup<D3DRMTEXTUREQUALITY>(v, {{"nearest", D3DRMTEXTURE_NEAREST}, {"linear", D3DRMTEXTURE_LINEAR},
                                                 {"mipnearest", D3DRMTEXTURE_MIPNEAREST},
                                                 {"miplinear", D3DRMTEXTURE_MIPLINEAR},
                                                 {"linearmipnearest", D3DRMTEXTURE_LINEARMIPNEAREST},
                                                 {"linearmiplinear", D3DRMTEXTURE_LINEARMIPLINEAR}},
                                             &o->textureQuality))
                return false;
        } else if (a == "--background" && hasValue) {
            char* end = nullptr;
            const unsigned long c = std::strtoul(v, &end, 16);
            // Exactly six hex digits, e.g. ff8000 gives 0xFFFF8000 once the alpha byte is set.
            if (std::strlen(v) != 6 || *end) return false;
            o->background = 0xFF000000u | static_cast<D3DCOLOR>(c);
        } else if (a == "--frames" && hasValue) {
            if (!ParseInt(v, 0, 100000, &o->frames)) return false;
        } else if (a == "--threads" && hasValue) {
            if (!ParseInt(v, 1, 64, &o->threads)) return false;
        } else if (a == "--no-headlight") {
            o->headlight = false;
            // A flag: continue skips the ++i, so the next argument is read on its own.
            continue;
        } else if (a.rfind("--", 0) == 0) {
            return false;
        } else {
            // Arguments not starting with "--" collect in order: input first, output second.
            positional.push_back(argv[i]);
            continue;
        }
        ++i;
    }
    // Any count of positionals but two, including none, is a usage error.
    if (positional.size() != 2) return false;
    o->input = positional[0];
    o->output = positional[1];
    return true;
}

// Converts a steady_clock duration to fractional milliseconds.
double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

// Exit codes: 2 for a bad command line, 1 when setup, loading, device creation or writing fails, 0
// after printing the summary.
int RunRenderCommand(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, &o)) {
        Usage();
        return 2;
    }
    RefPtr<IDirect3DRM> rm;
    RefPtr<IDirect3DRMFrame> root, camera, scene;
    RefPtr<IDirect3DRMLight> ambient;
    // Each step runs only if the ones before succeeded: root carries a half-intensity ambient
    // light, and camera and scene are its children.
    if (FAILED(Direct3DRMCreate(rm.Put())) || FAILED(rm->CreateFrame(nullptr, root.Put())) ||
        FAILED(rm->CreateFrame(root.Get(), camera.Put())) ||
        FAILED(rm->CreateLightRGB(D3DRMLIGHT_AMBIENT, 0.5f, 0.5f, 0.5f, ambient.Put())) ||
        FAILED(root->AddLight(ambient.Get())) || FAILED(rm->CreateFrame(root.Get(), scene.Put()))) {
        std::fprintf(stderr, "qx render: cannot set up the engine\n");
        return 1;
    }
    scene->SetName("The_Scene");
    root->SetSceneBackground(o.background);

    std::string folder = o.input;
    const std::size_t slash = folder.find_last_of('/');
    // The input's directory, e.g. "scenes/a.x" gives "scenes" and a bare "a.x" gives ".".
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    // As the editor does with the Textures folder beside it.
    rm->AddSearchPath((folder + "/Textures").c_str());
    // The load time covers LoadSceneFile only, engine setup excluded.
    const auto loadStart = std::chrono::steady_clock::now();
    // As the editor opens a scene: the engine loads the file, then the
    // lights and wraps stored in it are re-created.
    HRESULT hr = LoadSceneFile(scene.Get(), o.input.c_str(), nullptr);
    if (FAILED(hr)) {
        std::fprintf(stderr, "qx render: cannot load %s (HRESULT 0x%08X)\n", o.input.c_str(),
                     static_cast<unsigned>(hr));
        return 1;
    }
    const auto loadEnd = std::chrono::steady_clock::now();

    RefPtr<IDirectDraw> ddraw;
    RefPtr<IDirectDrawClipper> clipper;
    RefPtr<IDirect3DRMDevice> device;
    RefPtr<IDirect3DRMViewport> viewport;
    // --driver maps rgb to 0 and mono to 1.
    const GUID driver = GetSoftwareDriver(o.driver).guid;
    if (FAILED(DirectDrawCreate(nullptr, ddraw.Put(), nullptr)) ||
        FAILED(ddraw->CreateClipper(0, clipper.Put(), nullptr)) || FAILED(clipper->SetHWnd(0, 1)) ||
        FAILED(hr = rm->CreateDeviceFromClipper(clipper.Get(), &driver, o.width, o.height, device.Put())) ||
        FAILED(hr = rm->CreateViewport(device.Get(), camera.Get(), 0, 0, static_cast<DWORD>(o.width),
                                       static_cast<DWORD>(o.height), viewport.Put()))) {
        std::fprintf(stderr, "qx render: cannot create the device (HRESULT 0x%08X)\n", static_cast<unsigned>(hr));
        return 1;
    }
    device->SetQuality(o.quality);
    device->SetTextureQuality(o.textureQuality);
    // --threads accepts only 1 to 64, so 0 here means the option was not given.
    if (o.threads) device->SetRenderThreads(o.threads);
    viewport->SetBack(3333);

    // The camera is fitted before the headlight is updated from it.
    FitCamera(scene.Get(), viewport.Get(), 1);
    // As in the editor: a scene without lights of its own is lit from the camera.
    THeadlight headlight(rm.Get());
    headlight.SetEnabled(o.headlight);
    headlight.Update(camera.Get());

    // The first Tick is timed on its own; the image saved is whatever the last Tick drew.
    const auto first = std::chrono::steady_clock::now();
    rm->Tick(0);
    const double firstMs = Milliseconds(std::chrono::steady_clock::now() - first);
    std::vector<double> times;
    for (int i = 0; i < o.frames; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        rm->Tick(0);
        times.push_back(Milliseconds(std::chrono::steady_clock::now() - t0));
    }

    std::string message;
    // The stride is passed in 4-byte pixels: the device pitch in bytes divided by 4.
    if (FAILED(SaveImagePng(o.output, device->Pixels(), o.width, o.height, device->Pitch() / 4, &message))) {
        // Falls back to a generic message when the writer leaves message empty.
        std::fprintf(stderr, "qx render: %s\n", message.empty() ? ("cannot write " + o.output).c_str() : message.c_str());
        return 1;
    }
    std::printf("%s: %dx%d, %u triangles drawn, load %.2f ms, first frame %.2f ms, headlight %s\n",
                o.output.c_str(), o.width, o.height, static_cast<unsigned>(device->GetTrianglesDrawn()),
                Milliseconds(loadEnd - loadStart), firstMs, headlight.Lit() ? "on" : "off");
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        // The middle of the sorted times; for an even count, index size/2 takes the upper of the
        // two middle values, e.g. index 2 of 4.
        std::printf("median of %zu frames: %.3f ms\n", times.size(), times[times.size() / 2]);
    }
    return 0;
}
