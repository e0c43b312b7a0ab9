#pragma once
// Loads the Qt image module (qtimage/) on first use. Linking QtGui into a
// program costs it some 14 ms at every start (dozens of libraries to load
// and relocate), which `qx info` and the engine's other command-line users
// would pay without ever decoding an image.
#include "engine/qtimage/QtImageAbi.h"

namespace engine {

// The module's functions, or nullptr when it cannot be loaded (missing, or
// from another build). Loaded once per process and never unloaded.
const QuorrelQtImageFunctions* QtImage();

}  // namespace engine
