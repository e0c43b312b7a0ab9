/*
 * Maps an HRESULT to display text in tiers. First it searches kResultNames by a derived id. Next
 * it searches two fixed tables of system sentences, one for Win32 codes and one for COM codes.
 * Last comes a fixed fallback. HResultText tries the tiers in that order, and SystemMessageText
 * chooses a system table from the shape of the code.
 */
#include "error/HResultText.h"

#include <cstdint>

namespace {

// Table id of hr: the low word minus 5, modulo 65536.
std::uint16_t NameId(HRESULT hr) {
    // The subtraction wraps in 32 bits and the cast keeps the low 16 bits. For example, 0x80004005
    // has low word 0x4005 and so id 0x4000, while a low word of 3 gives 0xFFFE.
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(hr) & 0xFFFFu) - 5u);
}

// This is a linear search, so when two entries share an id the earlier entry's name wins.
const char* NameForId(std::uint16_t id) {
    for (const ResultName& entry : kResultNames)
        if (NameId(entry.code) == id) return entry.name;
    return nullptr;
}

struct Message {
    std::uint32_t code;
    const char* text;
};

// Win32 error codes (plain numbers) with the system's sentence for each.
constexpr Message kWin32Messages[] = {
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory is available to process this command."},
    {13, "The data is invalid."},
    {14, "Not enough memory is available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {32, "The process cannot access the file because another process is using it."},
    {38, "Reached the end of the file."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {122, "The data area passed to a system call is too small."},
    {123, "The file name, directory name or volume label syntax is incorrect."},
    {161, "The specified path is invalid."},
    {183, "Cannot create a file when that file already exists."},
    {206, "The file name or extension is too long."},
    {1460, "The operation ended because its time-out period expired."},
};

// COM codes outside the Win32 facility.
constexpr Message kComMessages[] = {
    {0x80004002u, "No such interface is supported."},
    {0x80004003u, "The pointer is invalid."},
    {0x80004004u, "The operation was aborted."},
    {0x8000FFFFu, "A catastrophic failure occurred."},
    {0x80040110u, "The class does not support aggregation."},
    {0x80040154u, "The class is not registered."},
    {0x800401F0u, "The component library has not been initialized."},
};

// This is a linear search over a fixed table. It returns nullptr when the code is absent.
template <std::size_t N>
const char* Find(const Message (&table)[N], std::uint32_t code) {
    for (const Message& m : table)
        if (m.code == code) return m.text;
    return nullptr;
}

}  // namespace

std::string SystemMessageText(HRESULT hr) {
    const auto code = static_cast<std::uint32_t>(hr);
    const char* text = nullptr;
    // Values up to 0xFFFF are treated as bare Win32 codes: 2 finds "The system cannot find the
    // file specified.".
    if (code <= 0xFFFFu)
        text = Find(kWin32Messages, code);
    else if ((code & 0xFFFF0000u) == 0x80070000u)  // a Win32 code wrapped as an HRESULT
        text = Find(kWin32Messages, code & 0xFFFFu);
    else
        text = Find(kComMessages, code);
    // The line break is appended here, so every non-empty result ends with "\r\n" and an empty
    // result means no match.
    return text ? std::string(text) + "\r\n" : std::string();
}

std::string HResultText(HRESULT hr) {
    if (hr == 0) return "No Errors";
    // The name tier runs before the system tables. Any code whose id matches a table entry, a
    // wrapped Win32 code included, therefore never reaches SystemMessageText.
    if (const char* name = NameForId(NameId(hr))) return name;
    std::string system = SystemMessageText(hr);
    if (!system.empty()) return system;
    return "HRESULT string not found";
}
