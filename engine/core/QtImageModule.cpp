#include "engine/core/QtImageModule.h"

#include <dlfcn.h>

namespace engine {

namespace {

const QuorrelQtImageFunctions* Load() {
    // The build's own module, by its full path: no search path can put
    // another library in its place.
    void* module = dlopen(QUORREL_QTIMAGE_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!module) return nullptr;
    using Entry = const QuorrelQtImageFunctions* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(module, "quorrel_qtimage_functions"));
    const QuorrelQtImageFunctions* functions = entry ? entry() : nullptr;
    if (!functions || functions->version != kQuorrelQtImageVersion) return nullptr;
    return functions;
}

}  // namespace

const QuorrelQtImageFunctions* QtImage() {
    static const QuorrelQtImageFunctions* const functions = Load();
    return functions;
}

}  // namespace engine
