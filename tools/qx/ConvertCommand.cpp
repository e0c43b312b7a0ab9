// `qx convert IN.x OUT.x [--format text|binary] [--options ...] [--scene]`:
// every mesh of IN merged into one builder in IN's top coordinates, saved by
// the engine's writer; with --scene, IN's frames, meshes, lights and wraps
// written as a scene file (tools/qx/SceneConvert.cpp).
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "engine/Frame.h"
#include "engine/MeshBuilder.h"
#include "engine/XofError.h"
#include "tools/qx/Commands.h"

namespace {

// Reads a comma-separated list into a local value and writes *out only when every word is known,
// so a bad list leaves the caller's defaults unchanged. Empty words, such as those from
// "normals,,materials" or a trailing comma, are skipped, and so is "none". A list of just "none"
// therefore gives 0.
bool ParseOptions(const std::string& list, D3DRMSAVEOPTIONS* out) {
    D3DRMSAVEOPTIONS options = 0;
    std::stringstream in(list);
    std::string word;
    while (std::getline(in, word, ',')) {
        if (word == "normals") options |= D3DRMXOFSAVE_NORMALS;
        else if (word == "texcoords") options |= D3DRMXOFSAVE_TEXTURECOORDINATES;
        else if (word == "materials") options |= D3DRMXOFSAVE_MATERIALS;
        else if (word == "texnames") options |= D3DRMXOFSAVE_TEXTURENAMES;
        else if (word == "templates") options |= D3DRMXOFSAVE_TEMPLATES;
        else if (word == "all") options |= D3DRMXOFSAVE_ALL | D3DRMXOFSAVE_TEMPLATES;
        else if (word == "none" || word.empty()) continue;
        else return false;
    }
    *out = options;
    return true;
}

}  // namespace

int RunConvertCommand(int argc, char** argv) {
    const char* in = nullptr;
    const char* out = nullptr;
    D3DRMXOFFORMAT format = D3DRMXOF_TEXT;
    // The default is all data plus templates. --options replaces it rather than adding to it:
    // "--options normals" saves normals only.
    D3DRMSAVEOPTIONS options = D3DRMXOFSAVE_ALL | D3DRMXOFSAVE_TEMPLATES;
    bool scene = false;
    // Flags can come anywhere. The first two other arguments are IN and OUT, in that order.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scene") == 0) {
            scene = true;
        } else if (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc) {
            std::string f = argv[++i];
            if (f == "text") format = D3DRMXOF_TEXT;
            else if (f == "binary") format = D3DRMXOF_BINARY;
            else {
                std::fprintf(stderr, "qx convert: unknown format \"%s\" (text or binary)\n", f.c_str());
                // Exit code 2 is for command-line errors. Load, merge and save failures return 1.
                return 2;
            }
        } else if (std::strcmp(argv[i], "--options") == 0 && i + 1 < argc) {
            if (!ParseOptions(argv[++i], &options)) {
                std::fprintf(stderr, "qx convert: unknown option in \"%s\"\n", argv[i]);
                return 2;
            }
        } else if (!in) {
            in = argv[i];
        } else if (!out) {
            out = argv[i];
        } else {
            std::fprintf(stderr, "qx convert: unexpected argument \"%s\"\n", argv[i]);
            return 2;
        }
    }
    if (!in || !out) {
        std::fputs("usage: qx convert IN.x OUT.x [--format text|binary] [--options ...] [--scene]\n", stderr);
        return 2;
    }
    // This check comes before the scene path, so --scene with --format binary is refused before IN
    // is opened.
    if (scene && format == D3DRMXOF_BINARY) {
        std::fputs("qx convert: scene files are written as text only\n", stderr);
        return 2;
    }
    // The scene path uses the same options value, including any parsed from --options.
    if (scene) return RunConvertScene(in, out, options);
    auto frame = RefPtr<IDirect3DRMFrame>::Adopt(new IDirect3DRMFrame());
    HRESULT hr = frame->Load(in, nullptr, D3DRMLOAD_FROMFILE, nullptr, nullptr);
    if (FAILED(hr)) {
        PrintFailure("convert", hr, LastXofError());
        return 1;
    }
    // Warnings from the load are printed, and conversion goes on.
    for (const std::string& w : LastXofWarnings()) std::fprintf(stderr, "qx convert: warning: %s\n", w.c_str());
    auto builder = RefPtr<IDirect3DRMMeshBuilder>::Adopt(new IDirect3DRMMeshBuilder());
    // A merge failure uses a fixed message instead of LastXofError.
    hr = builder->AddFrame(frame.Get());
    if (FAILED(hr)) {
        PrintFailure("convert", hr, "cannot merge the meshes");
        return 1;
    }
    // Format and options chosen on the command line take effect only here.
    hr = builder->Save(out, format, options);
    if (FAILED(hr)) {
        PrintFailure("convert", hr, LastXofError());
        return 1;
    }
    return 0;
}
