// Driver enumeration: the list, GUID text both ways, and the lines and row
// text shown for a driver.
#include <gtest/gtest.h>

#include "dxenum/DXEnum.h"

// Enumerating twice must leave exactly one entry per software driver, in GetSoftwareDriver's
// order, and not the two lists of both runs. Each entry pairs the GUID text with a description
// carrying that driver's GUID, names and colour model.
TEST(DXEnum, EnumeratesEverySoftwareDriverInOrder) {
    ResetD3DDeviceList();
    ASSERT_TRUE(EnumerateD3DDevices());
    ASSERT_TRUE(EnumerateD3DDevices());  // a new enumeration replaces the list
    const TD3DDeviceList& list = D3DDeviceList();
    ASSERT_EQ(static_cast<int>(list.size()), SoftwareDriverCount());
    for (int i = 0; i < SoftwareDriverCount(); ++i) {
        const SoftwareDriver& drv = GetSoftwareDriver(i);
        const TD3DDesc& d = *list[i].second;
        EXPECT_EQ(list[i].first, GuidToString(drv.guid));
        EXPECT_EQ(*d.Guid, drv.guid);
        EXPECT_EQ(d.Name, drv.name);
        EXPECT_EQ(d.Description, drv.description);
        EXPECT_FALSE(d.Hardware);  // software drivers: the emulation description is kept
        EXPECT_EQ(d.DeviceDesc.dcmColorModel, drv.colorModel);
        EXPECT_EQ(d.DeviceDesc.dwSize, 172u);
    }
}

// When the callback receives both descriptions, the hardware one is kept because its colour model
// is set, even though the emulation one also has a colour model.
TEST(DXEnum, KeepsTheHardwareDescriptionWhenItHasAColourModel) {
    ResetD3DDeviceList();
    GUID g{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    D3DDEVICEDESC hw, emu;
    hw.dcmColorModel = D3DCOLOR_MONO;
    emu.dcmColorModel = D3DCOLOR_RGB;
    char description[] = "desc", name[] = "name";
    // The callback adds to the list itself and returns D3DENUMRET_OK, which tells the enumeration
    // to go on with the next driver.
    EXPECT_EQ(EnumDevicesCallback(&g, description, name, &hw, &emu, nullptr), D3DENUMRET_OK);
    ASSERT_EQ(D3DDeviceList().size(), 1u);
    EXPECT_TRUE(D3DDeviceList()[0].second->Hardware);
    EXPECT_EQ(D3DDeviceList()[0].second->DeviceDesc.dcmColorModel, D3DCOLOR_MONO);
    // GUID text is Data1 as eight hex digits, Data2 and Data3 as four each, then the eight bytes
    // split two and six, so the bytes {4, 5} give "0405".
    EXPECT_EQ(D3DDeviceList()[0].first, "{00000001-0002-0003-0405-060708090A0B}");
    // Reset empties the list, so later tests do not see this fabricated driver.
    ResetD3DDeviceList();
    EXPECT_TRUE(D3DDeviceList().empty());
}

// A GUID must survive text and back unchanged, with upper-case hex digits on output.
TEST(DXEnum, GuidTextRoundTripsAndRejectsOtherText) {
    const GUID g{0xDEADBEEFu, 0x0123, 0xABCD, {0x00, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50, 0x6A}};
    const std::string text = GuidToString(g);
    EXPECT_EQ(text, "{DEADBEEF-0123-ABCD-00FF-10203040506A}");
    ASSERT_TRUE(GuidFromString(text));
    EXPECT_EQ(*GuidFromString(text), g);
    // Lower-case hex digits parse to the same GUID.
    EXPECT_EQ(*GuidFromString("{deadbeef-0123-abcd-00ff-10203040506a}"), g);
    // Each bad text fails for one reason: it is empty, is other row text, lacks braces, has a
    // non-hex digit, has a wrong separator, or has trailing characters.
    for (const char* bad : {"", "Color Model:", "DEADBEEF-0123-ABCD-00FF-10203040506A",
                            "{DEADBEEF-0123-ABCD-00FF-10203040506G}",
                            "{DEADBEEF-0123-ABCD+00FF-10203040506A}",
                            "{DEADBEEF-0123-ABCD-00FF-10203040506A}x"})
        EXPECT_FALSE(GuidFromString(bad)) << bad;
}

// The expected lines are the description, the GUID text exactly as passed, the colour model, and
// then each capability group with its flags on tab-indented lines. MASKZ is set but appears in no
// expected line.
TEST(DXEnum, DriverLinesAndRowText) {
    TD3DDesc rgb;
    rgb.Name = "RGB";
    rgb.Description = "An RGB driver";
    rgb.DeviceDesc.dcmColorModel = D3DCOLOR_RGB;
    rgb.DeviceDesc.dwFlags = D3DDD_COLORMODEL | D3DDD_TRICAPS;
    rgb.DeviceDesc.dpcTriCaps.dwMiscCaps =
        D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_MASKZ;
    rgb.DeviceDesc.dpcTriCaps.dwShadeCaps = D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB;
    const std::vector<std::string> expected = {
        "An RGB driver", "{G}", "Color Model:", "\tD3DCOLOR_RGB", "Cull operations:", "\tCULLCCW",
        "\tCULLCW", "\tCULLNONE", "Shading operations:", "\tCOLORFLATRGB", "\tCOLORGOURAUDRGB"};
    EXPECT_EQ(DriverLines("{G}", rgb), expected);

    // Without D3DDD_TRICAPS in dwFlags, only the first four lines are expected, whatever the
    // triangle caps hold.
    TD3DDesc mono;
    mono.Name = "Mono";
    mono.Description = "A mono driver without triangle caps";
    mono.DeviceDesc.dcmColorModel = D3DCOLOR_MONO;
    mono.DeviceDesc.dpcTriCaps.dwMiscCaps = D3DPMISCCAPS_CULLNONE;  // ignored without the flag
    EXPECT_EQ(DriverLines("{G}", mono),
              (std::vector<std::string>{mono.Description, "{G}", "Color Model:", "\tD3DCOLOR_MONO"}));

    // Only dcmColorModel is set in current, and of the two drivers only the RGB one, whose colour
    // model equals it, gets the " [Current]" suffix.
    D3DDEVICEDESC current;
    current.dcmColorModel = D3DCOLOR_RGB;
    EXPECT_EQ(DriverRowText(rgb, current), "RGB [Current]");
    EXPECT_EQ(DriverRowText(mono, current), "Mono");
}
