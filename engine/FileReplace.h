#pragma once
// Replacing a file's contents so that the old contents survive any failure:
// the bytes go to a new file beside the target (made with mkstemp), which is
// flushed to disk and then renamed over it. The new file keeps the old one's
// permission bits (a new target gets 0666 less the umask); a symbolic link
// stays and the file it points at is replaced. Every save of the program
// goes through this, the engine's own mesh saves included.
#include <string>
#include <string_view>

#include "engine/Types.h"

// D3DRM_OK, or D3DRMERR_BADFILE with `message` ("cannot save PATH: what
// failed: reason") when the folder is missing or read-only, the disk is
// full or a write fails; the old file is then unchanged and no temporary
// file is left. Out of memory gives D3DRMERR_BADALLOC. Never throws.
HRESULT ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* message);
