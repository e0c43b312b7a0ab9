// PNG files of rendered pictures, encoded by the Qt image module.
#include <string>

#include "engine/FileReplace.h"
#include "engine/Image.h"
#include "engine/core/Guard.h"
#include "engine/core/QtImageModule.h"

// The pitch is compared with width, so it must be at least one row wide; a null message pointer
// just means no text is produced on failure.
HRESULT SaveImagePng(const std::string& path, const std::uint32_t* pixels, int width, int height, int pitch,
                     std::string* message) {
    if (!pixels || width <= 0 || height <= 0 || pitch < width) return D3DRMERR_BADVALUE;
    const QuorrelQtImageFunctions* qt = engine::QtImage();
    if (!qt) {
        if (message) *message = "cannot save " + path + ": the image module " QUORREL_QTIMAGE_MODULE " cannot be loaded";
        return D3DRMERR_NOTFOUND;
    }
    // An allocation failure while the encoded bytes grow becomes D3DRMERR_BADALLOC instead of an
    // exception.
    return engine::Guarded([&] {
        std::string bytes;
        // A captureless lambda, so it can serve as a plain callback; the context handed back is
        // &bytes, and the whole PNG is gathered in memory.
        const auto append = [](void* context, const char* data, std::size_t size) {
            static_cast<std::string*>(context)->append(data, size);
        };
        if (!qt->encodePng(pixels, width, height, pitch, append, &bytes)) {
            if (message) *message = "cannot save " + path + ": the image could not be encoded";
            return D3DRMERR_BADFILE;
        }
        // The file is touched only after encoding has succeeded, so a failed encode leaves it as
        // it was.
        return ReplaceFileContents(path, bytes, message);
    });
}
