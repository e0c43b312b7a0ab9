#pragma once
// Writing keys into a settings file on disk.
#include <string>
#include <vector>

#include "dxenum/ProfileText.h"

// Reads path (a missing file counts as empty), writes every entry in order as
// ProfileText::Write does, and replaces the file atomically
// (ReplaceFileContents: a symbolic link stays and the file it points at is
// replaced). An entry that RefusedProfileEntry refuses fails the whole call
// before anything is written. On failure the old file stays byte-identical,
// *error (when given) gets "cannot save PATH: what failed: reason", and
// false is returned. Never throws.
bool WriteProfileStrings(const std::string& path, const std::vector<ProfileEntry>& entries, std::string* error);
