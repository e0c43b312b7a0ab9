/*
 * Checks that HResultText names DirectDraw and retained-mode codes, gives common COM codes their
 * DirectDraw names, falls back to system messages for Win32 and COM codes, and otherwise returns a
 * fixed fallback text. Also checks the layout of the kResultNames table.
 */
#include "error/HResultText.h"

#include <gtest/gtest.h>

#include <set>

// For the low-word case, 0x80AA0316 has low word 0x0316 = 790, which is 785 + 5, the table id of
// D3DRMERR_BADVALUE, so its facility is ignored.
TEST(HResultText, NamesAndFallbacks) {
    const struct {
        const char* label;
        HRESULT hr;
        const char* text;
    } kCases[] = {
        {"zero", 0, "No Errors"},
        {"retained mode", D3DRMERR_BADVALUE, "D3DRMERR_BADVALUE"},
        {"first entry", DDERR_ALREADYINITIALIZED, "DDERR_ALREADYINITIALIZED"},
        {"last retained mode", D3DRMERR_UNABLETOEXECUTE, "D3DRMERR_UNABLETOEXECUTE"},
        {"E_FAIL shares DirectDraw's name", E_FAIL, "DDERR_GENERIC"},
        {"E_OUTOFMEMORY", E_OUTOFMEMORY, "DDERR_OUTOFMEMORY"},
        {"E_INVALIDARG", E_INVALIDARG, "DDERR_INVALIDPARAMS"},
        {"E_NOTIMPL", E_NOTIMPL, "DDERR_UNSUPPORTED"},
        // Only the low word counts: another facility with the same low word.
        {"low word only", static_cast<HRESULT>(0x80AA0316u), "D3DRMERR_BADVALUE"},
        {"missing file", static_cast<HRESULT>(0x80070002u),
         "The system cannot find the file specified.\r\n"},
        {"plain Win32 code", 3, "The system cannot find the path specified.\r\n"},
        {"COM code", E_NOINTERFACE, "No such interface is supported.\r\n"},
        {"unknown", static_cast<HRESULT>(0x80041234u), "HRESULT string not found"},
        {"unknown in the DirectDraw range", static_cast<HRESULT>(0x88760000u + 3000),
         "HRESULT string not found"},
    };
    for (const auto& c : kCases) EXPECT_EQ(HResultText(c.hr), c.text) << c.label;
}

// The table has the 147 names at the ids the string table keys them by.
TEST(HResultText, TableIdsAreDistinctAndMatchTheNamedCodes) {
    std::set<unsigned> ids;
    for (const ResultName& entry : kResultNames)
        ids.insert((static_cast<unsigned>(entry.code) - 5u) & 0xFFFFu);
    EXPECT_EQ(std::size(kResultNames), 147u);
    // Equal counts mean no two entries share an id.
    EXPECT_EQ(ids.size(), 147u);
    const struct {
        unsigned id;
        const char* name;
    } kSpots[] = {{0, "DDERR_ALREADYINITIALIZED"}, {9, "DDERR_OUTOFMEMORY"},
                  {695, "D3DERR_BADMAJORVERSION"}, {776, "D3DRMERR_BADOBJECT"},
                  {785, "D3DRMERR_BADVALUE"},      {16380, "DDERR_UNSUPPORTED"},
                  {16384, "DDERR_GENERIC"}};
    for (const auto& s : kSpots) {
        // Rebuilds a DirectDraw-range code from the id by adding the 5 back; for example, id 9
        // gives 0x8876000E.
        HRESULT hr = static_cast<HRESULT>(0x88760000u + s.id + 5u);
        EXPECT_EQ(HResultText(hr), s.name) << s.id;
    }
}
