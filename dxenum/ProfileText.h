#pragma once
// One key of a profile (INI) file: its section, its name and its value.
#include <string>

struct ProfileEntry {
    std::string section, key, value;
};
