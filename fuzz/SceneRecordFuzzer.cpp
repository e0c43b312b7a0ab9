// The light and wrap record reader over any text, on a small scene whose
// names collide across kinds (a frame and a builder both called Box). Any
// input must give D3DRM_OK or D3DRMERR_BADFILE without a crash, leak, hang
// or sanitizer report; lights may only land on frames, wraps only on the
// objects they name; and whenever the passes made anything, the quick scan
// that lets a file skip them must have said the text may hold records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "error/ScriptedUi.h"
#include "scene/Wraps.h"
#include "xfile/RecordScan.h"
#include "xfile/SceneReader.h"

namespace {

struct Scene {
    RefPtr<IDirect3DRM> rm;
    RefPtr<IDirect3DRMFrame> scope, box, lamp;
    RefPtr<IDirect3DRMMeshBuilder> boxMesh, shade;
};

RefPtr<IDirect3DRMMeshBuilder> Triangle(IDirect3DRM* rm, const char* name) {
    RefPtr<IDirect3DRMMeshBuilder> b;
    rm->CreateMeshBuilder(b.Put());
    b->AddVertex(0, 0, 0);
    b->AddVertex(1, 0, 0);
    b->AddVertex(0, 1, 0);
    const DWORD corners[] = {0, 1, 2};
    b->AddFaceIndices(3, corners, nullptr, nullptr);
    b->SetName(name);
    return b;
}

Scene MakeScene() {
    Scene s;
    Direct3DRMCreate(s.rm.Put());
    s.rm->CreateFrame(nullptr, s.scope.Put());
    s.rm->CreateFrame(s.scope.Get(), s.box.Put());
    s.box->SetName("Box");
    s.rm->CreateFrame(s.box.Get(), s.lamp.Put());
    s.lamp->SetName("Lamp");
    s.boxMesh = Triangle(s.rm.Get(), "Box");
    s.shade = Triangle(s.rm.Get(), "Shade");
    s.box->AddVisual(s.boxMesh.Get());
    s.lamp->AddVisual(s.shade.Get());
    return s;
}

bool HasWrap(IDirect3DRMMeshBuilder* builder) {
    const TAppData* app = GetTAppData(builder);
    if (!app || !app->Wrap) return false;
    if (app->Wrap->IObject != builder) std::abort();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ScriptedUi ui;  // wraps that fail to apply ask; the answer is No
    TUi* previous = SetUi(&ui);
    {
        Scene s = MakeScene();
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        const HRESULT hr = ReadSceneExtensions(text, s.scope.Get());
        if (hr != D3DRM_OK && hr != D3DRMERR_BADFILE) std::abort();
        if (!s.scope->Lights().empty()) std::abort();
        const bool made = !s.box->Lights().empty() || !s.lamp->Lights().empty() ||
                          HasWrap(s.boxMesh.Get()) || HasWrap(s.shade.Get());
        if (made && !MayHoldRecords(text)) std::abort();
        // Fed in pieces (as a load reads a file), the scan never says no
        // where the whole text says yes.
        RecordScanner scanner;
        const std::size_t piece = 1 + (size ? data[0] % 17 : 0);
        for (std::size_t at = 0; at < size; at += piece) scanner.Feed(text.data() + at, std::min(piece, size - at));
        if (MayHoldRecords(text) && !scanner.Finish()) std::abort();
    }
    SetUi(previous);
    return 0;
}
