#include "tools/qx/RenderCommand.h"

#include <cstdio>

int RunRenderCommand(int, char**) {
    std::fprintf(stderr, "qx render: not available yet\n");
    return 2;
}
