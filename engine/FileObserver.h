#pragma once
// Seeing the bytes of the X file a load reads, as it reads them, so that a
// caller who needs to look through the file as well (for records of its own)
// does not read it a second time. While a ScopedFileObserver lives, the
// first X file a load started on its thread opens hands every piece read
// from it to `observe`: from the first byte on, in order, each byte once,
// one piece at a time (from the load's reading thread, which for a
// compressed file is not the caller's). Null `observe`: nothing is handed.
// A load may stop before the file's end, when it fails or needs no more.
// `observe` must not throw.
#include <cstddef>

namespace xof {
struct FileObserverAccess;
}

class ScopedFileObserver {
public:
    using Observe = void (*)(void* context, const char* bytes, std::size_t size);
    ScopedFileObserver(Observe observe, void* context);
    ~ScopedFileObserver();
    ScopedFileObserver(const ScopedFileObserver&) = delete;
    ScopedFileObserver& operator=(const ScopedFileObserver&) = delete;

private:
    Observe observe_;
    void* context_;
    ScopedFileObserver* outer_;
    bool taken_ = false;  // a file has it

    friend struct xof::FileObserverAccess;
};
