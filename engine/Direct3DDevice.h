#pragma once
// The immediate-mode device under a retained-mode device: its viewports,
// execute buffers and render states with their override locks.
//
// Execute buffers hold D3DINSTRUCTION records. This layer carries out
// D3DOP_STATERENDER (render states and their overrides) and D3DOP_EXIT;
// the other opcodes are stepped over. A render state locked with its
// override (type + D3DSTATE_OVERRIDE_BIAS, value 1) ignores every later
// change, including the ones the retained-mode renderer makes each frame,
// until it is unlocked (value 0) or the device is replaced.
#include <cstdint>
#include <vector>

#include "engine/Direct3D.h"
#include "engine/Object.h"

class IDirect3DRMDevice;
class IDirect3DRMViewport;

enum D3DRENDERSTATETYPE : DWORD {
    D3DRENDERSTATE_TEXTUREHANDLE = 1,
    D3DRENDERSTATE_ANTIALIAS = 2,
    D3DRENDERSTATE_TEXTUREADDRESS = 3,
    D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
    D3DRENDERSTATE_WRAPU = 5,
    D3DRENDERSTATE_WRAPV = 6,
    D3DRENDERSTATE_ZENABLE = 7,
    D3DRENDERSTATE_FILLMODE = 8,
    D3DRENDERSTATE_SHADEMODE = 9,
    D3DRENDERSTATE_LINEPATTERN = 10,
    D3DRENDERSTATE_MONOENABLE = 11,
    D3DRENDERSTATE_ROP2 = 12,
    D3DRENDERSTATE_PLANEMASK = 13,
    D3DRENDERSTATE_ZWRITEENABLE = 14,
    D3DRENDERSTATE_ALPHATESTENABLE = 15,
    D3DRENDERSTATE_LASTPIXEL = 16,
    D3DRENDERSTATE_TEXTUREMAG = 17,
    D3DRENDERSTATE_TEXTUREMIN = 18,
    D3DRENDERSTATE_SRCBLEND = 19,
    D3DRENDERSTATE_DESTBLEND = 20,
    D3DRENDERSTATE_TEXTUREMAPBLEND = 21,
    D3DRENDERSTATE_CULLMODE = 22,
    D3DRENDERSTATE_ZFUNC = 23,
    D3DRENDERSTATE_ALPHAREF = 24,
    D3DRENDERSTATE_ALPHAFUNC = 25,
    D3DRENDERSTATE_DITHERENABLE = 26,
    D3DRENDERSTATE_BLENDENABLE = 27,
    D3DRENDERSTATE_FOGENABLE = 28,
    D3DRENDERSTATE_SPECULARENABLE = 29,
    D3DRENDERSTATE_ZVISIBLE = 30,
    D3DRENDERSTATE_SUBPIXEL = 31,
    D3DRENDERSTATE_SUBPIXELX = 32,
    D3DRENDERSTATE_STIPPLEDALPHA = 33,
    D3DRENDERSTATE_FOGCOLOR = 34,
    D3DRENDERSTATE_FOGTABLEMODE = 35,
    D3DRENDERSTATE_FOGTABLESTART = 36,
    D3DRENDERSTATE_FOGTABLEEND = 37,
    D3DRENDERSTATE_FOGTABLEDENSITY = 38,
};
// Render-state types 0..kRenderStateCount-1 are stored; larger ones are ignored.
constexpr DWORD kRenderStateCount = 64;
// D3DSTATE_OVERRIDE(type) = type + bias: value 1 locks the state, 0 unlocks.
constexpr DWORD D3DSTATE_OVERRIDE_BIAS = 256;

enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DCMPFUNC : DWORD {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum D3DOPCODE : std::uint8_t {
    D3DOP_POINT = 1,
    D3DOP_LINE = 2,
    D3DOP_TRIANGLE = 3,
    D3DOP_MATRIXLOAD = 4,
    D3DOP_MATRIXMULTIPLY = 5,
    D3DOP_STATETRANSFORM = 6,
    D3DOP_STATELIGHT = 7,
    D3DOP_STATERENDER = 8,
    D3DOP_PROCESSVERTICES = 9,
    D3DOP_TEXTURELOAD = 10,
    D3DOP_EXIT = 11,
    D3DOP_BRANCHFORWARD = 12,
    D3DOP_SPAN = 13,
    D3DOP_SETSTATUS = 14,
};

// Little-endian wire layouts inside an execute buffer.
struct D3DINSTRUCTION {
    std::uint8_t bOpcode = 0;
    std::uint8_t bSize = 0;  // bytes of each following record
    std::uint16_t wCount = 0;
};
static_assert(sizeof(D3DINSTRUCTION) == 4);
struct D3DSTATE {
    DWORD dwType = 0;  // render-state type, or type + D3DSTATE_OVERRIDE_BIAS
    DWORD dwArg = 0;
};
static_assert(sizeof(D3DSTATE) == 8);

constexpr DWORD D3DDEB_BUFSIZE = 1;
constexpr DWORD D3DDEB_CAPS = 2;
constexpr DWORD D3DDEB_LPDATA = 4;
// dwSize is whatever the caller's layout says (20 in the 32-bit original);
// it is not checked.
struct D3DEXECUTEBUFFERDESC {
    DWORD dwSize = 0;
    DWORD dwFlags = 0;
    DWORD dwCaps = 0;
    DWORD dwBufferSize = 0;
    void* lpData = nullptr;
};

struct D3DRECT {
    LONG x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
struct D3DSTATUS {
    DWORD dwFlags = 0;
    DWORD dwStatus = 0;
    D3DRECT drExtent;
};
struct D3DEXECUTEDATA {
    DWORD dwSize = sizeof(D3DEXECUTEDATA);
    DWORD dwVertexOffset = 0;
    DWORD dwVertexCount = 0;
    DWORD dwInstructionOffset = 0;
    DWORD dwInstructionLength = 0;
    DWORD dwHVertexOffset = 0;
    D3DSTATUS dsStatus;
};
static_assert(sizeof(D3DEXECUTEDATA) == 48);

constexpr DWORD D3DNEXT_NEXT = 1;
constexpr DWORD D3DNEXT_HEAD = 2;
constexpr DWORD D3DNEXT_TAIL = 4;
constexpr DWORD D3DEXECUTE_CLIPPED = 1;
constexpr DWORD D3DEXECUTE_UNCLIPPED = 2;

// Render states of one immediate-mode device, with their locks.
struct D3DRenderStates {
    DWORD value[kRenderStateCount] = {};
    bool locked[kRenderStateCount] = {};
    D3DRenderStates();
    // Sets a state unless it is locked; unknown types are ignored.
    void Set(DWORD type, DWORD value);
    // Locks (true) or unlocks a state.
    void Override(DWORD type, bool lock);
    DWORD Get(DWORD type) const { return type < kRenderStateCount ? value[type] : 0; }
};

// An immediate-mode view of a retained-mode viewport.
class IDirect3DViewport : public IUnknown {
public:
    explicit IDirect3DViewport(IDirect3DRMViewport* viewport);
    IDirect3DRMViewport* Viewport() const { return viewport_.Get(); }

private:
    RefPtr<IDirect3DRMViewport> viewport_;
};

class IDirect3DExecuteBuffer : public IUnknown {
public:
    explicit IDirect3DExecuteBuffer(DWORD size);
    // Hands out the buffer's memory in desc->lpData (and its size); fails
    // with D3DERR_EXECUTE_LOCKED when already locked.
    HRESULT Lock(D3DEXECUTEBUFFERDESC* desc);
    HRESULT Unlock();
    HRESULT SetExecuteData(const D3DEXECUTEDATA* data);
    HRESULT GetExecuteData(D3DEXECUTEDATA* data) const;

    bool Locked() const { return locked_; }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    const D3DEXECUTEDATA& ExecuteData() const { return data_; }

private:
    std::vector<std::uint8_t> bytes_;
    bool locked_ = false;
    D3DEXECUTEDATA data_;
};

class IDirect3DDevice : public IUnknown {
public:
    // Owned by its retained-mode device, which detaches it when it goes.
    explicit IDirect3DDevice(IDirect3DRMDevice* owner);
    void Detach() { owner_ = nullptr; }

    // Hardware (colour model 0: none) and emulation descriptions of the
    // driver the device runs on. Either pointer may be null.
    HRESULT GetCaps(D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation);
    // D3DNEXT_HEAD: the first viewport, D3DNEXT_TAIL: the last, D3DNEXT_NEXT:
    // the one after `reference`. D3DRMERR_NOTFOUND when there is no such
    // viewport, D3DRMERR_BADOBJECT when the retained-mode device is gone.
    HRESULT NextViewport(IDirect3DViewport* reference, IDirect3DViewport** out, DWORD flags);
    HRESULT CreateExecuteBuffer(const D3DEXECUTEBUFFERDESC* desc, IDirect3DExecuteBuffer** out,
                                IUnknown* outer);
    // D3DERR_SCENE_IN_SCENE while a scene is open, unless an Execute of that
    // scene failed: such a scene is abandoned and a new one begins.
    HRESULT BeginScene();
    // Runs the instructions of an unlocked buffer between BeginScene and
    // EndScene. Instructions before a faulty one keep their effect.
    HRESULT Execute(IDirect3DExecuteBuffer* buffer, IDirect3DViewport* viewport, DWORD flags);
    // Closes the open scene, abandoned or not.
    HRESULT EndScene();

    D3DRenderStates& States() { return states_; }
    const D3DRenderStates& States() const { return states_; }

private:
    HRESULT RunInstructions(IDirect3DExecuteBuffer* buffer, IDirect3DViewport* viewport);

    IDirect3DRMDevice* owner_;
    D3DRenderStates states_;
    bool inScene_ = false;
    bool sceneAbandoned_ = false;  // an Execute of the open scene failed
};
