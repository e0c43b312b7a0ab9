// The texture decoder (Windows bitmaps, PPM) from memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Image image;
    if (SUCCEEDED(DecodeImageMemory(data, size, &image))) {
        // A reported success must give positive sides no larger than kMaxImageSide and exactly one
        // pixel per cell; anything else aborts so the fuzzer records the input.
        if (image.width <= 0 || image.height <= 0 || image.width > kMaxImageSide || image.height > kMaxImageSide ||
            image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
            std::abort();
    }
    return 0;
}
