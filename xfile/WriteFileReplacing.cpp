/*
 * Keeps ReplaceFileContents' status and failure message together in one result.
 */
#include "xfile/WriteFileReplacing.h"

#include "engine/FileReplace.h"

TFileWriteResult WriteFileReplacing(const std::string& path, std::string_view bytes) {
    TFileWriteResult result;
    result.hr = ReplaceFileContents(path, bytes, &result.message);
    return result;
}
