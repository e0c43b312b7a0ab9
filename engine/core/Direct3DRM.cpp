// The root object: object creation, textures, the search path, named
// lookup and Tick.
#include "engine/Direct3DRM.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/Frame.h"
#include "engine/Light.h"
#include "engine/Material.h"
#include "engine/MeshBuilder.h"
#include "engine/Texture.h"
#include "engine/Wrap.h"
#include "engine/core/Registry.h"

IDirect3DRM::IDirect3DRM() = default;
IDirect3DRM::~IDirect3DRM() = default;

// The stamp is the newest generation the registry has issued. Frames take a fresh generation when
// made and on every Touch, so a stamp that differs from one read earlier shows that a generation
// was issued in between.
std::uint64_t SceneChangeStamp() { return registry::LatestGeneration(); }

HRESULT Direct3DRMCreate(IDirect3DRM** out) {
    if (!out) return D3DRMERR_BADVALUE;
    *out = new IDirect3DRM;
    return D3DRM_OK;
}

HRESULT IDirect3DRM::CreateFrame(IDirect3DRMFrame* parent, IDirect3DRMFrame** out) {
    if (!out) return D3DRMERR_BADVALUE;
    auto* frame = new IDirect3DRMFrame;
    // With a parent, the new frame is attached through AddChild, which also stamps the parent's
    // chain with a new generation.
    if (parent) parent->AddChild(frame);
    *out = frame;
    return D3DRM_OK;
}

HRESULT IDirect3DRM::CreateMeshBuilder(IDirect3DRMMeshBuilder** out) {
    if (!out) return D3DRMERR_BADVALUE;
    *out = new IDirect3DRMMeshBuilder;
    return D3DRM_OK;
}

HRESULT IDirect3DRM::CreateLight(D3DRMLIGHTTYPE type, D3DCOLOR color, IDirect3DRMLight** out) {
    if (!out) return D3DRMERR_BADVALUE;
    *out = nullptr;
    // Setting *out to null first means every failure leaves the caller's pointer null. Light types
    // are accepted up to D3DRMLIGHT_PARALLELPOINT.
    if (type > D3DRMLIGHT_PARALLELPOINT) return D3DRMERR_BADVALUE;
    *out = new IDirect3DRMLight(type, color);
    return D3DRM_OK;
}

HRESULT IDirect3DRM::CreateLightRGB(D3DRMLIGHTTYPE type, D3DVALUE r, D3DVALUE g, D3DVALUE b,
                                    IDirect3DRMLight** out) {
    return CreateLight(type, D3DRMCreateColorRGB(r, g, b), out);
}

HRESULT IDirect3DRM::CreateMaterial(D3DVALUE power, IDirect3DRMMaterial** out) {
    if (!out) return D3DRMERR_BADVALUE;
    *out = new IDirect3DRMMaterial(power);
    return D3DRM_OK;
}

HRESULT IDirect3DRM::CreateWrap(D3DRMWRAPTYPE type, IDirect3DRMFrame* reference, D3DVALUE ox,
                                D3DVALUE oy, D3DVALUE oz, D3DVALUE dx, D3DVALUE dy, D3DVALUE dz,
                                D3DVALUE ux, D3DVALUE uy, D3DVALUE uz, D3DVALUE ou, D3DVALUE ov,
                                D3DVALUE su, D3DVALUE sv, IDirect3DRMWrap** out) {
    if (!out) return D3DRMERR_BADVALUE;
    *out = nullptr;
    // As with lights, *out is null on every failure, and wrap types above D3DRMWRAP_CHROME are
    // refused. The vectors are stored as given; nothing here checks the direction or the up
    // vector.
    if (type > D3DRMWRAP_CHROME) return D3DRMERR_BADVALUE;
    IDirect3DRMWrap::Params p;
    p.type = type;
    p.origin = D3DVECTOR{ox, oy, oz};
    p.direction = D3DVECTOR{dx, dy, dz};
    p.up = D3DVECTOR{ux, uy, uz};
    p.ou = ou;
    p.ov = ov;
    p.su = su;
    p.sv = sv;
    *out = new IDirect3DRMWrap(p, reference);
    return D3DRM_OK;
}

// ---- textures and the search path -------------------------------------------

namespace {

bool IsFile(const std::filesystem::path& p) {
    // The error_code overload makes a missing folder or an unreadable path answer false instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// The first existing file for name: as given (absolute, or relative to the
// current directory), then in each search folder, then in `folder`.
bool Resolve(const std::string& name, const char* folder, std::string* found) {
    const std::filesystem::path given(name);
    if (IsFile(given)) {
        *found = given.string();
        return true;
    }
    // An absolute name that is not found as given is not searched for, because joining it onto a
    // folder with operator/ would yield the same absolute path again.
    if (given.is_absolute()) return false;
    std::vector<std::string> folders = registry::SearchPath();
    // The caller's folder is tried last, after every search-path folder. Example: name "wood.bmp",
    // search path {"tex"} and folder "scenes" try wood.bmp, then tex/wood.bmp, then
    // scenes/wood.bmp.
    if (folder && *folder) folders.emplace_back(folder);
    for (const std::string& dir : folders) {
        const std::filesystem::path candidate = std::filesystem::path(dir) / given;
        if (IsFile(candidate)) {
            *found = candidate.string();
            return true;
        }
    }
    return false;
}

// The spellings of a texture name to try, in order: as given; with '/' for
// the '\' of names written on Windows; then with the extension in lower
// and in upper case, since files are found case-sensitively here while
// names in X files and from the program (".BMP") often differ in case.
std::vector<std::string> Candidates(const std::string& given) {
    std::string name = given;
    std::vector<std::string> out{name};
    if (name.find('\\') != std::string::npos) {
        for (char& c : name)
            if (c == '\\') c = '/';
        out.push_back(name);
    }
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    // A dot only counts as an extension after the last '/', so "v1.2/wood" gets no variants.
    // Example: "Tex\Wood.BMP" yields "Tex\Wood.BMP", "Tex/Wood.BMP" and "Tex/Wood.bmp"; the
    // upper-case variant equals an earlier entry and is skipped.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        for (bool upper : {false, true}) {
            std::string variant = name;
            for (std::size_t i = dot + 1; i < variant.size(); ++i)
                variant[i] = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(variant[i]))
                                                     : std::tolower(static_cast<unsigned char>(variant[i])));
            if (std::find(out.begin(), out.end(), variant) == out.end()) out.push_back(variant);
        }
    }
    return out;
}

std::vector<std::string> SplitPath(const char* path) {
    std::vector<std::string> out;
    std::string current;
    for (const char* p = path; p && *p; ++p) {
        // Both ';' and ':' end an entry, and empty entries are dropped. So "a;;b:c" gives {"a",
        // "b", "c"}, and a null or empty path gives no entries.
        if (*p == ';' || *p == ':') {
            if (!current.empty()) out.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

}  // namespace

HRESULT IDirect3DRM::LoadTexture(const char* fileName, IDirect3DRMTexture** out) {
    return LoadTextureFrom(fileName, nullptr, out);
}

HRESULT IDirect3DRM::LoadTextureFrom(const char* fileName, const char* folder,
                                     IDirect3DRMTexture** out) {
    if (!out) return D3DRMERR_BADVALUE;
    *out = nullptr;
    if (!fileName || !*fileName) return D3DRMERR_BADVALUE;
    std::string name, path;
    // The first spelling that resolves wins, and name keeps that spelling rather than the resolved
    // path. Since fileName is non-empty, every candidate is too, so an empty name means nothing
    // was found.
    for (const std::string& candidate : Candidates(fileName))
        if (Resolve(candidate, folder, &path)) {
            name = candidate;
            break;
        }
    if (name.empty()) return D3DRMERR_FILENOTFOUND;
    auto image = std::make_shared<Image>();
    const HRESULT hr = DecodeImageFile(path, image.get());
    // A decode failure returns the decoder's HRESULT with *out still null.
    if (FAILED(hr)) return hr;
    auto* texture = new IDirect3DRMTexture(std::move(image), name);
    // The texture is built with the matched spelling and also takes it as its object name.
    texture->SetName(name.c_str());
    *out = texture;
    return D3DRM_OK;
}

HRESULT IDirect3DRM::AddSearchPath(const char* path) {
    // A null path is refused here. SetSearchPath instead splits a null path into an empty list and
    // hands that to the registry.
    if (!path) return D3DRMERR_BADVALUE;
    registry::AppendSearchPath(SplitPath(path));
    return D3DRM_OK;
}

HRESULT IDirect3DRM::SetSearchPath(const char* path) {
    registry::SetSearchPath(SplitPath(path));
    return D3DRM_OK;
}

HRESULT IDirect3DRM::GetSearchPath(DWORD* size, char* buffer) {
    if (!size) return D3DRMERR_BADVALUE;
    std::string joined;
    for (const std::string& dir : registry::SearchPath()) {
        if (!joined.empty()) joined += ';';
        joined += dir;
    }
    // Entries are joined with ';' only, and needed counts the terminating zero. Example: folders
    // {"a", "bc"} give "a;bc" and 5. A null buffer just reports 5; a *size below 5 gets BADVALUE
    // with *size set to 5.
    const DWORD needed = static_cast<DWORD>(joined.size() + 1);
    if (!buffer) {
        *size = needed;
        return D3DRM_OK;
    }
    if (*size < needed) {
        *size = needed;
        return D3DRMERR_BADVALUE;
    }
    std::memcpy(buffer, joined.c_str(), needed);
    *size = needed;
    return D3DRM_OK;
}

// ---- lookup and time -------------------------------------------------------

HRESULT IDirect3DRM::GetNamedObject(const char* name, IDirect3DRMObject** out) {
    if (!out) return D3DRMERR_BADVALUE;
    *out = nullptr;
    if (!name) return D3DRMERR_BADVALUE;
    IDirect3DRMObject* found = registry::FindNamed(name);
    if (!found) return D3DRMERR_NOTFOUND;
    return HandOut(found, out);
}

HRESULT IDirect3DRM::Tick(D3DVALUE delta) {
    // Tick runs registry::MoveAll and then renders every device even when the move failed,
    // returning the move's result. Move below does the same without rendering.
    const HRESULT hr = registry::MoveAll(delta);
    RenderAllDevices();
    return hr;
}

HRESULT IDirect3DRM::Move(D3DVALUE delta) { return registry::MoveAll(delta); }
