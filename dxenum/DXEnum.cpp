/*
 * Holds one process-wide list of Direct3D driver records, refilled by EnumerateD3DDevices through
 * EnumDevicesCallback, and formats records for display. Each record is keyed by the registry-form
 * text of its GUID, which GuidToString writes and GuidFromString parses back into the same fields.
 */
#include "dxenum/DXEnum.h"

#include <cstdio>

#include "engine/DirectDraw.h"

TD3DDeviceList& D3DDeviceList() {
    // A function-local static: built on first use and shared by every caller until exit.
    static TD3DDeviceList list;
    return list;
}

void ResetD3DDeviceList() { D3DDeviceList().clear(); }

HRESULT EnumDevicesCallback(GUID* guid, char* description, char* name, D3DDEVICEDESC* hardware,
                            D3DDEVICEDESC* emulation, void*) {
    auto desc = std::make_unique<TD3DDesc>();
    // A nonzero colour model in the hardware description marks a hardware driver; otherwise the
    // emulation description is kept.
    desc->Hardware = hardware && hardware->dcmColorModel != 0;
    desc->Guid = guid;
    desc->Description = description ? description : "";
    desc->Name = name ? name : "";
    const D3DDEVICEDESC* chosen = desc->Hardware ? hardware : emulation;
    if (chosen) desc->DeviceDesc = *chosen;
    // A null GUID gets an empty key.
    D3DDeviceList().emplace_back(guid ? GuidToString(*guid) : std::string(), std::move(desc));
    // Returning OK for every driver lets the enumeration run through all of them.
    return D3DENUMRET_OK;
}

bool EnumerateD3DDevices() {
    RefPtr<IDirectDraw> ddraw;
    if (FAILED(DirectDrawCreate(nullptr, ddraw.Put(), nullptr)) || !ddraw) return false;
    RefPtr<IDirect3D> d3d;
    if (FAILED(ddraw->QueryInterface(d3d.Put())) || !d3d) return false;
    // The list is cleared only after both interfaces were obtained; the EnumDevices result is not
    // checked, so true is returned even if enumeration itself fails.
    ResetD3DDeviceList();
    d3d->EnumDevices(EnumDevicesCallback, nullptr);
    return true;
}

std::string GuidToString(const GUID& g) {
    // 38 characters plus the terminator.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<GUID> GuidFromString(const std::string& text) {
    // Positions of the dashes in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
    std::uint8_t bytes[16];
    int n = 0;
    // Each pass reads two digits as one byte or consumes one dash, so 16 bytes are filled by the
    // time i reaches the closing brace at 37.
    for (std::size_t i = 1; i < 37;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i++] != '-') return std::nullopt;
            continue;
        }
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    GUID g;
    // Text order is most significant first: "{01234567-…" gives Data1 0x01234567.
    g.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
              (std::uint32_t{bytes[2]} << 8) | bytes[3];
    g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    // Data4 bytes follow the text order, matching GuidToString's output, so a round trip gives the
    // same GUID.
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    return g;
}

std::vector<std::string> DriverLines(const std::string& guidText, const TD3DDesc& desc) {
    const D3DDEVICEDESC& d = desc.DeviceDesc;
    std::vector<std::string> lines = {desc.Description, guidText, "Color Model:"};
    if (d.dcmColorModel == D3DCOLOR_MONO) lines.push_back("\tD3DCOLOR_MONO");
    else if (d.dcmColorModel == D3DCOLOR_RGB) lines.push_back("\tD3DCOLOR_RGB");
    // Without triangle caps the lines stop after the colour model.
    if (!(d.dwFlags & D3DDD_TRICAPS)) return lines;

    const DWORD misc = d.dpcTriCaps.dwMiscCaps;
    lines.push_back("Cull operations:");
    if (misc & D3DPMISCCAPS_CULLCCW) lines.push_back("\tCULLCCW");
    if (misc & D3DPMISCCAPS_CULLCW) lines.push_back("\tCULLCW");
    if (misc & D3DPMISCCAPS_CULLNONE) lines.push_back("\tCULLNONE");
    static const struct {
        DWORD flag;
        const char* text;
    } kShading[] = {{D3DPSHADECAPS_COLORFLATMONO, "\tCOLORFLATMONO"},
                    {D3DPSHADECAPS_COLORFLATRGB, "\tCOLORFLATRGB"},
                    {D3DPSHADECAPS_COLORGOURAUDMONO, "\tCOLORGOURAUDMONO"},
                    {D3DPSHADECAPS_COLORGOURAUDRGB, "\tCOLORGOURAUDRGB"},
                    {D3DPSHADECAPS_COLORPHONGMONO, "\tCOLORPHONGMONO"},
                    {D3DPSHADECAPS_COLORPHONGRGB, "\tCOLORPHONGRGB"}};
    lines.push_back("Shading operations:");
    for (const auto& s : kShading)
        if (d.dpcTriCaps.dwShadeCaps & s.flag) lines.push_back(s.text);
    return lines;
}

std::string DriverRowText(const TD3DDesc& desc, const D3DDEVICEDESC& current) {
    // Only colour models are compared, so every driver sharing the current device's colour model
    // is marked.
    return desc.DeviceDesc.dcmColorModel == current.dcmColorModel ? desc.Name + " [Current]"
                                                                   : desc.Name;
}
