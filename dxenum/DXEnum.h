#pragma once
// Direct3D driver enumeration: a process-wide list of the drivers found by
// the last successful enumeration, each with its description, and the text
// shown for a driver (its row and its capability lines). GUIDs are shown
// and read in the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Direct3D.h"

struct TD3DDesc {
    bool Hardware = false;      // the hardware description has a colour model
    const GUID* Guid = nullptr;  // as the enumeration passed it
    std::string Description;
    std::string Name;
    D3DDEVICEDESC DeviceDesc;  // hardware description if Hardware, else emulation
};

// (GUID text, record) pairs in enumeration order.
using TD3DDeviceList = std::vector<std::pair<std::string, std::unique_ptr<TD3DDesc>>>;
TD3DDeviceList& D3DDeviceList();
void ResetD3DDeviceList();

// The enumeration callback: appends one record to D3DDeviceList.
HRESULT EnumDevicesCallback(GUID* guid, char* description, char* name, D3DDEVICEDESC* hardware,
                            D3DDEVICEDESC* emulation, void* context);
// Enumerates the drivers of the primary display driver into D3DDeviceList.
// When DirectDraw or Direct3D cannot be obtained the list keeps the result
// of the previous enumeration; the result says which happened.
bool EnumerateD3DDevices();

std::string GuidToString(const GUID& guid);
// Upper- or lower-case hex, braces required; nullopt for anything else.
std::optional<GUID> GuidFromString(const std::string& text);

// The lines shown for a driver: description, GUID text, colour model and,
// when the description has triangle caps, its cull and shading operations.
std::vector<std::string> DriverLines(const std::string& guidText, const TD3DDesc& desc);
// The row text: the name, marked " [Current]" when its colour model is the
// current device's.
std::string DriverRowText(const TD3DDesc& desc, const D3DDEVICEDESC& current);
