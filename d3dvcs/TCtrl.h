#pragma once
// The binding record lives in the Qt-free navigation layer, where the
// controllers that fill it are; the view's code keeps including it here.
#include "move/TCtrl.h"
