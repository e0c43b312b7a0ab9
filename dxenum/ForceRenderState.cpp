/*
 * Forces an immediate-mode render state by writing a small execute buffer and running it on the
 * device's first viewport inside a scene of its own. ForceDeviceRenderState reaches the immediate
 * device behind a retained-mode device and forwards to it; each failing step returns the engine's
 * result at once.
 */
#include "dxenum/ForceRenderState.h"

#include <cstring>

#include "engine/Device.h"

namespace {

// Two instruction headers and three state records.
constexpr DWORD kBufferSize = 32;

DWORD WriteStateBlock(std::uint8_t* data, DWORD type, DWORD value) {
    // Zero-filling first leaves unwritten bytes at zero.
    std::memset(data, 0, kBufferSize);
    const D3DINSTRUCTION render{D3DOP_STATERENDER, sizeof(D3DSTATE), 3};
    // The override for type is cleared, the value set, then the override set again, so a state
    // locked earlier can still change and stays locked afterwards.
    const D3DSTATE states[3] = {{type + D3DSTATE_OVERRIDE_BIAS, 0},
                                {type, value},
                                {type + D3DSTATE_OVERRIDE_BIAS, 1}};
    const D3DINSTRUCTION exit{D3DOP_EXIT, 0, 0};
    std::memcpy(data, &render, sizeof render);
    std::memcpy(data + sizeof render, states, sizeof states);
    std::memcpy(data + sizeof render + sizeof states, &exit, sizeof exit);
    return kBufferSize;
}

}  // namespace

HRESULT ForceRenderState(IDirect3DDevice* device, DWORD type, DWORD value) {
    if (!device) return E_INVALIDARG;
    RefPtr<IDirect3DViewport> viewport;
    HRESULT hr;
    try {
        // Execute needs a viewport, so the head of the device's viewport list is used; a device
        // without one fails here.
        hr = device->NextViewport(nullptr, viewport.Put(), D3DNEXT_HEAD);
    } catch (...) {
        // An exception from the engine becomes a failure result, so callers only ever see
        // HRESULTs.
        hr = D3DRMERR_NOTDONEYET;
    }
    if (FAILED(hr)) return hr;

    D3DEXECUTEBUFFERDESC desc;
    desc.dwSize = 20;
    desc.dwFlags = D3DDEB_BUFSIZE;
    desc.dwBufferSize = kBufferSize;
    RefPtr<IDirect3DExecuteBuffer> buffer;
    if (FAILED(hr = device->CreateExecuteBuffer(&desc, buffer.Put(), nullptr))) return hr;
    if (FAILED(hr = buffer->Lock(&desc))) return hr;
    // Lock filled desc.lpData with the address of the buffer memory.
    const DWORD written = WriteStateBlock(static_cast<std::uint8_t*>(desc.lpData), type, value);
    if (FAILED(hr = buffer->Unlock())) return hr;

    D3DEXECUTEDATA data;
    data.dwInstructionOffset = 0;
    data.dwInstructionLength = written;
    buffer->SetExecuteData(&data);
    // EndScene runs only after BeginScene and Execute succeed; the result is the first failure or
    // EndScene's.
    if (SUCCEEDED(hr = device->BeginScene()) &&
        SUCCEEDED(hr = device->Execute(buffer.Get(), viewport.Get(), D3DEXECUTE_UNCLIPPED)))
        hr = device->EndScene();
    return hr;
}

HRESULT ForceDeviceRenderState(IDirect3DRMDevice* device, DWORD type, DWORD value) {
    if (!device) return E_INVALIDARG;
    RefPtr<IDirect3DDevice> d3d;
    const HRESULT hr = device->GetDirect3DDevice(d3d.Put());
    if (FAILED(hr)) return hr;
    return ForceRenderState(d3d.Get(), type, value);
}
