#pragma once
#include <cstdint>
// The engine's root object. Root objects made by separate Direct3DRMCreate
// calls share one process-wide state: the named-object lookup, the texture
// search path, the list of devices, and the set of live frames that Tick
// moves.
#include "engine/Object.h"
#include "engine/ObjectArray.h"

class IDirect3DRMFrame;
class IDirect3DRMMeshBuilder;
class IDirect3DRMLight;
class IDirect3DRMMaterial;
class IDirect3DRMTexture;
class IDirect3DRMWrap;
class IDirect3DRMDevice;
class IDirect3DRMViewport;
class IDirectDrawClipper;

class IDirect3DRM : public IUnknown {
public:
    IDirect3DRM();
    ~IDirect3DRM() override;

    HRESULT CreateFrame(IDirect3DRMFrame* parent, IDirect3DRMFrame** out);
    HRESULT CreateMeshBuilder(IDirect3DRMMeshBuilder** out);
    HRESULT CreateLight(D3DRMLIGHTTYPE type, D3DCOLOR color, IDirect3DRMLight** out);
    HRESULT CreateLightRGB(D3DRMLIGHTTYPE type, D3DVALUE r, D3DVALUE g, D3DVALUE b,
                           IDirect3DRMLight** out);
    HRESULT CreateMaterial(D3DVALUE power, IDirect3DRMMaterial** out);
    // reference may be null; the wrap does not keep it alive.
    HRESULT CreateWrap(D3DRMWRAPTYPE type, IDirect3DRMFrame* reference, D3DVALUE ox,
                       D3DVALUE oy, D3DVALUE oz, D3DVALUE dx, D3DVALUE dy, D3DVALUE dz,
                       D3DVALUE ux, D3DVALUE uy, D3DVALUE uz, D3DVALUE ou, D3DVALUE ov,
                       D3DVALUE su, D3DVALUE sv, IDirect3DRMWrap** out);

    // Loads a BMP or PPM image. A relative name is looked up in the current
    // directory, then in each folder of the search path in order. '\' in
    // the name also counts as a folder separator, and when the name as given
    // is found nowhere its extension is tried in lower and upper case. The
    // texture's name (GetName) and FileName() are the spelling that was found
    // (the name as given, unless only a variant exists), without the search
    // folder.
    // Missing: D3DRMERR_FILENOTFOUND; broken: D3DRMERR_BADFILE.
    HRESULT LoadTexture(const char* fileName, IDirect3DRMTexture** out);
    // As LoadTexture, also trying `folder` after the search path.
    static HRESULT LoadTextureFrom(const char* fileName, const char* folder,
                                   IDirect3DRMTexture** out);

    // The search path is a list of folders separated by ';' (':' also accepted).
    HRESULT AddSearchPath(const char* path);
    HRESULT SetSearchPath(const char* path);
    HRESULT GetSearchPath(DWORD* size, char* buffer);

    // Finds a live object by exact name among all objects of the process.
    // When several share the name, the most recently named one is found.
    // D3DRMERR_NOTFOUND when none.
    HRESULT GetNamedObject(const char* name, IDirect3DRMObject** out);

    // Devices and viewports (implemented by the renderer).
    HRESULT CreateDeviceFromClipper(IDirectDrawClipper* clipper, const GUID* driver, int width,
                                    int height, IDirect3DRMDevice** out);
    HRESULT CreateViewport(IDirect3DRMDevice* device, IDirect3DRMFrame* camera, DWORD x,
                           DWORD y, DWORD width, DWORD height, IDirect3DRMViewport** out);
    // Every live device of the process, oldest first.
    HRESULT GetDevices(IDirect3DRMDeviceArray** out);

    // Moves every live frame by delta time units (velocity and rotation),
    // runs the move callbacks with delta, then renders every viewport of
    // every device and updates the devices. A move callback that throws
    // makes Tick fail with E_FAIL after everything else has been done.
    HRESULT Tick(D3DVALUE delta);
    // The moving half of Tick alone: frames move and their callbacks run,
    // nothing is rendered (for a view nobody can see yet).
    HRESULT Move(D3DVALUE delta);
};

HRESULT Direct3DRMCreate(IDirect3DRM** out);

// A stamp of every scene object of the process: it moves whenever a frame,
// mesh, mesh builder (or one of its faces), texture or light is made or
// changed, so an unchanged stamp proves nothing of them changed. Lets
// callers keep what they worked out from the scene (a box, a search) until
// the next change.
std::uint64_t SceneChangeStamp();

// Renders and presents every live device (defined by the renderer; called
// by Tick).
void RenderAllDevices();
