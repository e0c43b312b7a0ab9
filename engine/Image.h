#pragma once
// A decoded texture image: 32-bit 0xAARRGGBB pixels, rows top to bottom.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Result.h"

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

constexpr int kMaxImageSide = 16384;

// Decodes a Windows bitmap or PPM file (binary or ASCII). A missing file
// gives D3DRMERR_FILENOTFOUND; a broken or oversized one D3DRMERR_BADFILE;
// a bitmap when the program's Qt image module cannot be loaded
// D3DRMERR_NOTFOUND.
HRESULT DecodeImageFile(const std::string& path, Image* out);
// The same from memory.
HRESULT DecodeImageMemory(const void* data, std::size_t size, Image* out);

// Writes width x height opaque pixels (0x..RRGGBB, alpha ignored; pitch in
// pixels) as a PNG file, replacing the file as every save does (see
// FileReplace.h). D3DRMERR_BADFILE with `message` when it cannot be
// written; D3DRMERR_NOTFOUND when the Qt image module cannot be loaded.
HRESULT SaveImagePng(const std::string& path, const std::uint32_t* pixels, int width, int height, int pitch,
                     std::string* message);
