#pragma once
// The functions of the Qt image module (libquorrel_qtimage.so): bitmap
// decoding and PNG encoding through QtGui's QImage. The engine loads the
// module on first use (see core/QtImageModule.h), so a program that never
// decodes or writes an image does not load QtGui. Plain C types only: no
// exception and no Qt type crosses this boundary.
#include <cstddef>
#include <cstdint>

extern "C" {

struct QuorrelQtImageFunctions {
    int version;  // kQuorrelQtImageVersion of the module's build
    // Qt's process-wide image allocation limit in megabytes (0: none). Read,
    // never changed: it belongs to the program.
    int (*allocationLimitMb)();
    // Decodes a Windows bitmap. When it decodes to exactly width x rows
    // pixels, writes them to out (0xAARRGGBB, rows top down, width pixels a
    // row; a palette index past the file's palette is black) and returns 1;
    // otherwise returns 0.
    int (*decodeBmp)(const std::uint8_t* data, std::size_t size, int width, int rows, std::uint32_t* out);
    // Encodes opaque 0x..RRGGBB pixels (pitch: pixels from one row's start
    // to the next) as PNG and hands the bytes to sink, in one or more
    // pieces; returns 1 when the whole image was encoded.
    int (*encodePng)(const std::uint32_t* pixels, int width, int height, int pitch,
                     void (*sink)(void* context, const char* bytes, std::size_t size), void* context);
};

// The module's one exported symbol.
const QuorrelQtImageFunctions* quorrel_qtimage_functions();
}

constexpr int kQuorrelQtImageVersion = 1;
