#pragma once
// Where the X-file writer can stream text that is not a file of its own: a
// writer of larger files hands the engine its sink, and a mesh's text goes
// straight through, never held whole in memory.
#include <cstddef>
#include <memory>
#include <string>

#include "engine/Types.h"

namespace xof {
class ReplacingFile;
}

class XofSink {
public:
    virtual ~XofSink() = default;
    // Takes n bytes. false: the bytes could not be taken; the writer stops
    // and its call fails with D3DRMERR_BADFILE.
    virtual bool Write(const char* data, std::size_t n) = 0;
};

// A file saved as ReplaceFileContents saves it (engine/FileReplace.h), but
// written piece by piece: the bytes go to a new file beside path, which
// Commit flushes to disk and renames over path. Until then, and after any
// failure, the file at path stays as it was; destroying the sink without a
// successful Commit leaves no new file behind. Never throws.
class XofFileSink : public XofSink {
public:
    explicit XofFileSink(const std::string& path);
    ~XofFileSink() override;
    XofFileSink(const XofFileSink&) = delete;
    XofFileSink& operator=(const XofFileSink&) = delete;

    bool Write(const char* data, std::size_t n) override;
    // D3DRM_OK once the file replaced path; otherwise the first failure.
    HRESULT Commit();
    // D3DRM_OK, or the first failure: D3DRMERR_BADFILE when the file cannot
    // be made or written (Message() names the path and the reason),
    // D3DRMERR_BADALLOC without memory.
    HRESULT Result() const { return result_; }
    const std::string& Message() const { return message_; }

private:
    void Failed(HRESULT hr, std::string message);

    std::unique_ptr<xof::ReplacingFile> file_;
    HRESULT result_ = D3DRM_OK;
    std::string message_;
};
