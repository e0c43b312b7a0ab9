// Placeholder until the X-file reader and writer land.
#include "engine/Frame.h"
#include "engine/MeshBuilder.h"

// Every argument is ignored. The frame is left unchanged and the call reports D3DRMERR_NOTDONEYET.
HRESULT IDirect3DRMFrame::Load(const void*, const void*, D3DRMLOADOPTIONS, D3DRMLOADTEXTURECALLBACK,
                               void*) {
    return D3DRMERR_NOTDONEYET;
}
HRESULT IDirect3DRMMeshBuilder::Load(const void*, const void*, D3DRMLOADOPTIONS,
                                     D3DRMLOADTEXTURECALLBACK, void*) {
    return D3DRMERR_NOTDONEYET;
}
// Nothing is written, and the call gives the same result as the loads.
HRESULT IDirect3DRMMeshBuilder::Save(const char*, D3DRMXOFFORMAT, D3DRMSAVEOPTIONS) {
    return D3DRMERR_NOTDONEYET;
}
