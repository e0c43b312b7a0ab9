// The X-file reader from memory, the whole way to engine objects: any input
// must give a result without a crash, leak, hang or sanitizer report, and a
// failure must leave the target frame empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/Frame.h"
#include "engine/MeshBuilder.h"

namespace {

HRESULT NoTexture(char*, void*, IDirect3DRMTexture** out) {
    *out = nullptr;
    return D3DRMERR_FILENOTFOUND;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    D3DRMLOADMEMORY memory{data, static_cast<DWORD>(size)};
    auto frame = RefPtr<IDirect3DRMFrame>::Adopt(new IDirect3DRMFrame());
    const HRESULT hr = frame->Load(&memory, nullptr, D3DRMLOAD_FROMMEMORY, NoTexture, nullptr);
    if (FAILED(hr)) {
        if (!frame->Children().empty() || !frame->Visuals().empty()) std::abort();
        return 0;
    }
    // Whatever loaded must be consistent enough to walk.
    for (const auto& visual : frame->Visuals()) {
        auto* builder = dynamic_cast<IDirect3DRMMeshBuilder*>(visual.Get());
        if (!builder) std::abort();
        const MeshData& d = builder->Data();
        for (std::uint32_t c : d.cornerVertex)
            if (c >= d.positions.size()) std::abort();
        for (std::uint32_t m : d.faceMaterial)
            if (m != MeshData::kNoIndex && m >= d.materials.size()) std::abort();
    }
    return 0;
}
