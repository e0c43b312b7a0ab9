// The immediate-mode layer: render states with override locks, execute
// buffers, and the device that runs them.
#include "engine/Direct3DDevice.h"

#include <cstring>

#include "engine/Device.h"
#include "engine/Viewport.h"
#include "engine/raster/DeviceState.h"

// Turns on perspective texturing, depth test and depth write, solid Gouraud fill,
// counter-clockwise culling, less-or-equal depth comparison, always-pass alpha and specular.
D3DRenderStates::D3DRenderStates() {
    value[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = 1;
    value[D3DRENDERSTATE_ZENABLE] = 1;
    value[D3DRENDERSTATE_FILLMODE] = 3;   // solid
    value[D3DRENDERSTATE_SHADEMODE] = 2;  // Gouraud
    value[D3DRENDERSTATE_ZWRITEENABLE] = 1;
    value[D3DRENDERSTATE_LASTPIXEL] = 1;
    value[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    value[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    value[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    value[D3DRENDERSTATE_SPECULARENABLE] = 1;
}

// A state locked by Override ignores Set, and a type at or past kRenderStateCount is dropped
// silently.
void D3DRenderStates::Set(DWORD type, DWORD v) {
    if (type < kRenderStateCount && !locked[type]) value[type] = v;
}

// Locking holds the current value against later Set calls until it is unlocked with lock false.
void D3DRenderStates::Override(DWORD type, bool lock) {
    if (type < kRenderStateCount) locked[type] = lock;
}

IDirect3DViewport::IDirect3DViewport(IDirect3DRMViewport* viewport) : viewport_(viewport) {}

IDirect3DExecuteBuffer::IDirect3DExecuteBuffer(DWORD size) : bytes_(size, 0) {}

// Only one lock at a time: a second Lock before Unlock returns D3DERR_EXECUTE_LOCKED. The flags
// are ORed in, so bits the caller set stay.
HRESULT IDirect3DExecuteBuffer::Lock(D3DEXECUTEBUFFERDESC* desc) {
    if (!desc) return DDERR_INVALIDPARAMS;
    if (locked_) return D3DERR_EXECUTE_LOCKED;
    locked_ = true;
    desc->lpData = bytes_.data();
    desc->dwBufferSize = static_cast<DWORD>(bytes_.size());
    desc->dwFlags |= D3DDEB_LPDATA | D3DDEB_BUFSIZE;
    return D3D_OK;
}

HRESULT IDirect3DExecuteBuffer::Unlock() {
    if (!locked_) return D3DERR_EXECUTE_NOT_LOCKED;
    locked_ = false;
    return D3D_OK;
}

HRESULT IDirect3DExecuteBuffer::SetExecuteData(const D3DEXECUTEDATA* data) {
    if (!data) return DDERR_INVALIDPARAMS;
    // Summed in 64 bits so that a large offset plus length cannot wrap. Offset 0xFFFFFFF0 with
    // length 0x20 gives 0x100000010, past any buffer, not 0x10.
    const std::uint64_t end = std::uint64_t{data->dwInstructionOffset} + data->dwInstructionLength;
    if (end > bytes_.size()) return DDERR_INVALIDPARAMS;
    data_ = *data;
    return D3D_OK;
}

HRESULT IDirect3DExecuteBuffer::GetExecuteData(D3DEXECUTEDATA* data) const {
    if (!data) return DDERR_INVALIDPARAMS;
    *data = data_;
    return D3D_OK;
}

IDirect3DDevice::IDirect3DDevice(IDirect3DRMDevice* owner) : owner_(owner) {}

HRESULT IDirect3DDevice::GetCaps(D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation) {
    if (!owner_) return D3DRMERR_BADOBJECT;
    DescribeSoftwareDriver(owner_->Driver(), hardware, emulation);
    return D3D_OK;
}

HRESULT IDirect3DDevice::NextViewport(IDirect3DViewport* reference, IDirect3DViewport** out,
                                      DWORD flags) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!owner_) return D3DRMERR_BADOBJECT;
    const auto& list = owner_->State().viewports;
    if (list.empty()) return D3DRMERR_NOTFOUND;
    IDirect3DRMViewport* found = nullptr;
    // HEAD and TAIL need no reference; NEXT returns the viewport after the one the reference
    // wraps.
    if (flags == D3DNEXT_HEAD) {
        found = list.front().Get();
    } else if (flags == D3DNEXT_TAIL) {
        found = list.back().Get();
    } else if (flags == D3DNEXT_NEXT) {
        if (!reference) return DDERR_INVALIDPARAMS;
        // A reference that is last or absent gives D3DRMERR_NOTFOUND. If a viewport appears twice,
        // the entry after its last occurrence wins.
        for (std::size_t i = 0; i + 1 < list.size(); ++i)
            if (list[i].Get() == reference->Viewport()) found = list[i + 1].Get();
    } else {
        return DDERR_INVALIDPARAMS;
    }
    // Each success returns a new wrapper around the found viewport.
    if (!found) return D3DRMERR_NOTFOUND;
    *out = new IDirect3DViewport(found);
    return D3D_OK;
}

HRESULT IDirect3DDevice::CreateExecuteBuffer(const D3DEXECUTEBUFFERDESC* desc,
                                             IDirect3DExecuteBuffer** out, IUnknown* outer) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // Aggregation is refused and the size flag must be set; sizes run from 1 byte to 1 << 24 (16
    // MiB).
    if (!desc || outer || !(desc->dwFlags & D3DDEB_BUFSIZE)) return DDERR_INVALIDPARAMS;
    constexpr DWORD kMaxBuffer = 1u << 24;
    if (desc->dwBufferSize == 0 || desc->dwBufferSize > kMaxBuffer) return D3DERR_EXECUTE_CREATE_FAILED;
    *out = new IDirect3DExecuteBuffer(desc->dwBufferSize);
    return D3D_OK;
}

HRESULT IDirect3DDevice::BeginScene() {
    // A scene already begun may begin again only after a failed Execute has marked it abandoned.
    if (inScene_ && !sceneAbandoned_) return D3DERR_SCENE_IN_SCENE;
    inScene_ = true;
    sceneAbandoned_ = false;
    return D3D_OK;
}

HRESULT IDirect3DDevice::EndScene() {
    if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
    inScene_ = false;
    sceneAbandoned_ = false;
    return D3D_OK;
}

HRESULT IDirect3DDevice::Execute(IDirect3DExecuteBuffer* buffer, IDirect3DViewport* viewport,
                                 DWORD flags) {
    // Outside a scene, a missing buffer or viewport reports invalid parameters before the scene
    // error.
    if (!inScene_) return buffer && viewport ? D3DERR_SCENE_NOT_IN_SCENE : DDERR_INVALIDPARAMS;
    // Callers end a scene only when its Execute succeeded; after a failure
    // the scene is abandoned so that the next BeginScene can start afresh.
    const HRESULT hr = RunInstructions(buffer, viewport);
    if (FAILED(hr)) sceneAbandoned_ = true;
    return hr;
}

HRESULT IDirect3DDevice::RunInstructions(IDirect3DExecuteBuffer* buffer, IDirect3DViewport* viewport) {
    if (!buffer || !viewport) return DDERR_INVALIDPARAMS;
    if (buffer->Locked()) return D3DERR_EXECUTE_LOCKED;
    if (!owner_) return D3DRMERR_BADOBJECT;
    const std::vector<std::uint8_t>& bytes = buffer->Bytes();
    const D3DEXECUTEDATA& data = buffer->ExecuteData();
    // Instructions are read from dwInstructionOffset up to offset plus length. Each header and
    // state is copied out with memcpy because the bytes carry no alignment.
    std::size_t at = data.dwInstructionOffset;
    const std::size_t end = at + data.dwInstructionLength;  // checked by SetExecuteData
    // A trailing fragment shorter than a header is ignored, and reaching the end without EXIT
    // still succeeds.
    while (at + sizeof(D3DINSTRUCTION) <= end) {
        D3DINSTRUCTION ins;
        std::memcpy(&ins, &bytes[at], sizeof ins);
        at += sizeof ins;
        // D3DOP_EXIT ends the run successfully and ignores whatever follows.
        if (ins.bOpcode == D3DOP_EXIT) return D3D_OK;
        // The body is wCount records of bSize bytes; bSize 8 and wCount 3 give 24 bytes. A body
        // longer than what remains fails the whole execute.
        const std::size_t body = std::size_t{ins.bSize} * ins.wCount;
        if (body > end - at) return D3DERR_EXECUTE_FAILED;
        if (ins.bOpcode == D3DOP_STATERENDER) {
            // Each record must hold a full D3DSTATE. Records may be longer: they are stepped at
            // stride bSize and only their first sizeof(D3DSTATE) bytes are read.
            if (ins.bSize < sizeof(D3DSTATE)) return D3DERR_EXECUTE_FAILED;
            for (std::size_t i = 0; i < ins.wCount; ++i) {
                D3DSTATE s;
                std::memcpy(&s, &bytes[at + i * ins.bSize], sizeof s);
                // Types at or above D3DSTATE_OVERRIDE_BIAS lock or unlock the state at type minus
                // the bias; a nonzero argument locks it.
                if (s.dwType >= D3DSTATE_OVERRIDE_BIAS)
                    states_.Override(s.dwType - D3DSTATE_OVERRIDE_BIAS, s.dwArg != 0);
                else
                    states_.Set(s.dwType, s.dwArg);
            }
        }
        // Opcodes other than state changes are skipped by their body size.
        at += body;
    }
    return D3D_OK;
}
