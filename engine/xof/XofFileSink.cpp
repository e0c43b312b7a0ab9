/*
 * Writes into a ReplacingFile and turns its XofFailure exceptions into a stored result and
 * message. The first failure is kept and the file object is dropped. After that, Write and Commit
 * return without touching the file.
 */
#include <new>

#include "engine/XofSink.h"
#include "engine/xof/ReplacingFile.h"
#include "engine/xof/XofCommon.h"

XofFileSink::XofFileSink(const std::string& path) {
    try {
        file_ = std::make_unique<xof::ReplacingFile>(path);
    } catch (xof::XofFailure& failure) {
        Failed(failure.result, std::move(failure.message));
    } catch (const std::bad_alloc&) {
        Failed(D3DRMERR_BADALLOC, "not enough memory to save " + path);
    }
}

XofFileSink::~XofFileSink() = default;

bool XofFileSink::Write(const char* data, std::size_t n) {
    if (!file_ || FAILED(result_)) return false;
    try {
        file_->Write(data, n);
        return true;
    } catch (xof::XofFailure& failure) {
        Failed(failure.result, std::move(failure.message));
    }
    return false;
}

HRESULT XofFileSink::Commit() {
    if (!file_ || FAILED(result_)) return result_;
    try {
        file_->Commit();
    } catch (xof::XofFailure& failure) {
        Failed(failure.result, std::move(failure.message));
    }
    return result_;
}

// Only the first failure is recorded; later ones return at once.
void XofFileSink::Failed(HRESULT hr, std::string message) {
    if (FAILED(result_)) return;
    result_ = hr;
    message_ = std::move(message);
    file_.reset();  // removes the new file; the target stays as it was
}
