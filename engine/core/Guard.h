#pragma once
// Keeps exceptions from crossing the engine's surface.
#include <new>

#include "engine/Result.h"

namespace engine {

// Runs an engine call's body and returns its result; an exception becomes a
// failure: running out of memory gives D3DRMERR_BADALLOC, anything else (a
// caller's callback that threw) E_FAIL.
template <class Body>
HRESULT Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return D3DRMERR_BADALLOC;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace engine
