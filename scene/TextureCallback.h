#pragma once
// The texture callback every X-file load of the program passes to the
// engine: a texture named in a file is loaded as a Windows bitmap or as a
// PPM image of the same base name, through the engine's search path.
#include <string>
#include <string_view>

#include "engine/Engine.h"

// name with its extension replaced by ext. The extension is the part from
// the last dot that comes after the last directory separator ('/', '\\') or
// drive colon; a name without one gets ext appended.
std::string ReplaceExtension(std::string_view name, std::string_view ext);

// Tries name with the extensions ".BMP", ".bmp", ".PPM" and ".ppm" in that
// order (file names are case-sensitive here) and returns the first success,
// or the result of the last attempt. arg is not used.
HRESULT LoadTextureCallback(char* name, void* arg, IDirect3DRMTexture** texture);
