/*
 * Turns the setup dialog's saved values into profile entries for WriteProfileStrings and works out
 * where the settings file goes. Numbers become decimal text and flags become "1" or "0".
 */
#include "dxenum/SettingsEntries.h"

#include <charconv>

#include "dxenum/RenderStateTable.h"

std::string ProfileFloatText(double value) {
    char buffer[64];
    // A float argument is widened to double first, so 0.1f is written as 0.100000001490116.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, r.ptr);
}

std::string SettingsFilePath(const std::string& executablePath) {
    const auto slash = executablePath.find_last_of("/\\");
    const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = executablePath.rfind('.');
    // A dot before the last separator belongs to a directory: "/opt/app.d/run" becomes
    // "/opt/app.d/run.ini", while "run.exe" becomes "run.ini".
    if (dot == std::string::npos || dot < nameStart) return executablePath + ".ini";
    return executablePath.substr(0, dot) + ".ini";
}

std::vector<ProfileEntry> BuildSettingsEntries(const SavedSettings& s) {
    std::vector<ProfileEntry> out;
    const std::string device = "D3DRMDevice";
    out.push_back({device, "Dither", s.dither != 0 ? "1" : "0"});
    out.push_back({device, "Shades", std::to_string(s.shades)});
    out.push_back({device, "Quality", std::to_string(s.quality)});
    out.push_back({device, "TexQuality", std::to_string(s.textureQuality)});
    for (const SavedViewportSettings& v : s.viewports) {
        // A name of fewer than two characters skips the whole viewport, all nine of its keys
        // included.
        if (v.name.size() < 2) continue;
        out.push_back({v.name, "Projection", std::to_string(v.projection)});
        out.push_back({v.name, "Uniform", v.uniformScaling ? "1" : "0"});
        const std::pair<const char*, float> floats[] = {
            {"Front", v.front}, {"Back", v.back},     {"Field", v.field},   {"Left", v.left},
            {"Right", v.right}, {"Bottom", v.bottom}, {"Top", v.top}};
        for (const auto& [key, value] : floats) out.push_back({v.name, key, ProfileFloatText(value)});
    }
    // A line without '=' gives its whole text as the key and an empty value.
    for (const std::string& line : s.renderStates)
        out.push_back({"RenderStates", NamePart(line), ValuePart(line)});
    return out;
}
