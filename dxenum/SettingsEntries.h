#pragma once
// The settings file of the setup dialog: the values it saves, and the
// profile keys they become. The file is written beside the executable and
// never read back by the program.
#include <cstdint>
#include <string>
#include <vector>

#include "dxenum/ProfileText.h"

struct SavedViewportSettings {
    std::string name;  // a name shorter than two characters gets no section
    std::uint32_t projection = 0;
    bool uniformScaling = false;
    float front = 0, back = 0, field = 0;
    float left = 0, right = 0, bottom = 0, top = 0;
};

struct SavedSettings {
    std::int32_t dither = 0;
    std::uint32_t shades = 0;
    std::uint32_t quality = 0;
    std::uint32_t textureQuality = 0;
    std::vector<SavedViewportSettings> viewports;  // in the device's order
    std::vector<std::string> renderStates;        // "TYPENAME=VALUE" lines
};

// Section "D3DRMDevice", then one section per named viewport, then
// "RenderStates", each key in the order it is written.
std::vector<ProfileEntry> BuildSettingsEntries(const SavedSettings& settings);
// Shortest general notation with up to 15 significant digits, '.' as the
// decimal point whatever the locale: 1, 0.5, 1e-05, 3333.
std::string ProfileFloatText(double value);
// The executable's path with its extension replaced by ".ini" (appended
// when its file name has none).
std::string SettingsFilePath(const std::string& executablePath);
