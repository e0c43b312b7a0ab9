#pragma once
// A small JSON writer for qx's machine-readable output.
#include <string>

namespace qxjson {

// A quoted, escaped JSON string (bytes above 0x7F taken as Latin-1).
std::string Quote(const std::string& s);
// The shortest text that reads back as the same float; null when not finite.
std::string Number(float v);

}  // namespace qxjson
