#pragma once
// Names for HRESULTs, as shown in failure messages and load/save errors.
#include <string>

#include "engine/Result.h"

// The text for hr:
// - 0 gives "No Errors";
// - otherwise the error name whose table id is (low word of hr - 5) mod 65536,
//   so codes sharing a low word share a name (E_FAIL gives "DDERR_GENERIC");
// - otherwise the system message for hr (SystemMessageText), line break
//   included;
// - otherwise "HRESULT string not found".
std::string HResultText(HRESULT hr);

// The system's sentence for a common Win32 or COM code, ending in "\r\n";
// empty when the table has none. Win32 codes are found both plain (2) and
// wrapped as HRESULTs of the Win32 facility (0x80070002).
std::string SystemMessageText(HRESULT hr);
