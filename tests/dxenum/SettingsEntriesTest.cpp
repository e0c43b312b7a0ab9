// The settings file's keys built from the saved values: sections, order,
// number notation, and which viewports get a section.
#include <gtest/gtest.h>

#include "dxenum/SettingsEntries.h"

// The expected texts match printf's %.15g. Values from 1e-5 upward with exponent below 15 print in
// fixed notation, 1e15 and 1e-05 print with an exponent, and 0.1f widened to double shows its
// float error at 15 digits.
TEST(SettingsEntries, FloatNotation) {
    const struct {
        double value;
        const char* text;
    } kCases[] = {{1, "1"},           {0.5, "0.5"},     {1e-05, "1e-05"}, {3333, "3333"},
                  {-2.25, "-2.25"},   {0, "0"},         {1e15, "1e+15"},  {123456789012345, "123456789012345"},
                  {0.1f, "0.100000001490116"}, {1.0 / 3, "0.333333333333333"}};
    for (const auto& k : kCases) EXPECT_EQ(ProfileFloatText(k.value), k.text) << k.text;
}

// Only the last path component's extension is replaced with ".ini", or ".ini" is appended when
// there is none, so the dot in "q.d" is left alone.
TEST(SettingsEntries, FilePathBesideTheExecutable) {
    EXPECT_EQ(SettingsFilePath("/opt/q/quorrel"), "/opt/q/quorrel.ini");
    EXPECT_EQ(SettingsFilePath("/opt/q.d/quorrel"), "/opt/q.d/quorrel.ini");
    EXPECT_EQ(SettingsFilePath("/opt/q/quorrel.bin"), "/opt/q/quorrel.ini");
}

TEST(SettingsEntries, SectionsKeysAndValuesInOrder) {
    SavedSettings s;
    s.dither = 7;
    s.shades = 32;
    s.quality = 137;
    s.textureQuality = 5;
    SavedViewportSettings named;
    named.name = "Main";
    named.projection = 1;
    named.uniformScaling = true;
    named.front = 1;
    named.back = 3333;
    named.field = 0.5f;
    named.left = -0.5f;
    named.right = 0.5f;
    named.bottom = -1e-05f;
    named.top = 0.25f;
    // The three viewports differ only in name. In the expected output only "Main" gets a section,
    // so an empty name and a one-character name produce no entries.
    SavedViewportSettings unnamed = named, oneChar = named;
    unnamed.name = "";
    oneChar.name = "V";
    s.viewports = {unnamed, named, oneChar};
    s.renderStates = {"D3DRENDERSTATE_CULLMODE=1", "D3DRENDERSTATE_ZFUNC=8"};

    std::vector<std::string> got;
    // Each entry is flattened to "section|key=value" so that order and contents compare as one
    // vector.
    for (const ProfileEntry& e : BuildSettingsEntries(s)) got.push_back(e.section + "|" + e.key + "=" + e.value);
    // Dither 7 is written as 1 and uniformScaling as 1. Bottom, stored as a float, shows its float
    // error. Each render-state line is split at '=' into key and value under RenderStates.
    const std::vector<std::string> expected = {
        "D3DRMDevice|Dither=1",   "D3DRMDevice|Shades=32",  "D3DRMDevice|Quality=137",
        "D3DRMDevice|TexQuality=5", "Main|Projection=1",    "Main|Uniform=1",
        "Main|Front=1",           "Main|Back=3333",         "Main|Field=0.5",
        "Main|Left=-0.5",         "Main|Right=0.5",         "Main|Bottom=-9.99999974737875e-06",
        "Main|Top=0.25",          "RenderStates|D3DRENDERSTATE_CULLMODE=1",
        "RenderStates|D3DRENDERSTATE_ZFUNC=8"};
    EXPECT_EQ(got, expected);

    s.dither = 0;
    s.viewports.clear();
    s.renderStates.clear();
    const auto entries = BuildSettingsEntries(s);
    // With no viewports and no render states only the four device keys are left, and a dither of 0
    // is written as "0".
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].value, "0");
}
