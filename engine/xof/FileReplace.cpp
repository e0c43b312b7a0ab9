/*
 * Writes the bytes through an xof::ReplacingFile opened on path and commits it; a thrown
 * XofFailure becomes its HRESULT (its message goes to *message when given), and out of memory
 * becomes D3DRMERR_BADALLOC.
 */
#include "engine/FileReplace.h"

#include <new>

#include "engine/xof/ReplacingFile.h"
#include "engine/xof/XofCommon.h"

HRESULT ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* message) {
    try {
        xof::ReplacingFile file(path);
        file.Write(bytes.data(), bytes.size());
        file.Commit();
        return D3DRM_OK;
    } catch (xof::XofFailure& failure) {
        if (message) message->swap(failure.message);
        return failure.result;
    } catch (const std::bad_alloc&) {
        return D3DRMERR_BADALLOC;
    }
}
