#pragma once
// Reading a document for a load call: where the bytes come from (file or
// memory), and the message and warnings every load or save leaves behind.
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Types.h"
#include "engine/xof/XofDocument.h"

namespace xof {

// Parses the source of a Load call (a file name, or a D3DRMLOADMEMORY* with
// D3DRMLOAD_FROMMEMORY) into doc; `folder` receives the file's folder.
void ReadSource(const void* source, D3DRMLOADOPTIONS options, XofDocument& doc, std::string* folder);

namespace detail {
// The bookkeeping of Guarded; none of them throws.
void ClearLastMessages() noexcept;
void KeepWarnings(const std::vector<std::string>* warnings) noexcept;
HRESULT KeepFailure(XofFailure& failure, const std::vector<std::string>* warnings) noexcept;
HRESULT KeepOutOfMemory() noexcept;
HRESULT KeepUnexpected(const char* what) noexcept;
}  // namespace detail

// Runs `work` at the engine's seam: an XofFailure becomes its HRESULT, an
// allocation failure E_OUTOFMEMORY, any other exception E_FAIL, each with
// its message for LastXofError(); the warnings are kept for
// LastXofWarnings(). Nothing is thrown out of it, and it allocates nothing
// of its own before `work` runs.
template <class Work>
HRESULT Guarded(Work&& work, const std::vector<std::string>* warnings = nullptr) noexcept {
    detail::ClearLastMessages();
    try {
        work();
    } catch (XofFailure& failure) {
        return detail::KeepFailure(failure, warnings);
    } catch (const std::bad_alloc&) {
        return detail::KeepOutOfMemory();
    } catch (const std::length_error&) {
        return detail::KeepOutOfMemory();
    } catch (const std::exception& e) {
        return detail::KeepUnexpected(e.what());
    } catch (...) {
        return detail::KeepUnexpected(nullptr);
    }
    detail::KeepWarnings(warnings);
    return D3DRM_OK;
}

}  // namespace xof
