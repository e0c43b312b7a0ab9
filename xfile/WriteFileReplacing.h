#pragma once
// The scene writer's form of the engine's ReplaceFileContents: the old
// contents survive any failure.
#include <string>
#include <string_view>

#include "engine/Types.h"

struct TFileWriteResult {
    HRESULT hr = D3DRM_OK;  // D3DRM_OK, or D3DRMERR_BADFILE
    std::string message;    // on failure: the path and the system's reason
    bool Ok() const { return SUCCEEDED(hr); }
};

// Writes bytes as the new contents of path. The new file keeps the old
// file's permission bits (a new target gets 0666 less the umask). On any
// failure (the folder is missing or read-only, the disk is full, an I/O
// error) the temporary file is removed and the old file is left exactly as
// it was.
TFileWriteResult WriteFileReplacing(const std::string& path, std::string_view bytes);
