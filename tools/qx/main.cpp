// qx: the engine's command-line tool. Engine only, no Qt widgets.
#include <cstdio>
#include <cstring>

#include "tools/qx/Commands.h"
#include "tools/qx/RenderCommand.h"

namespace {

// The list printed on stderr for help and for any usage error at this level.
void Usage() {
    std::fputs(
        "usage:\n"
        "  qx info FILE.x [--json]\n"
        "  qx convert IN.x OUT.x [--format text|binary]\n"
        "             [--options normals,texcoords,materials,texnames,templates|none] [--scene]\n"
        "  qx render IN.x OUT.png [options]\n",
        stderr);
}

}  // namespace

// Dispatches on argv[1]; each command gets argv shifted by one, so its own argv[0] is the command
// name.
int main(int argc, char** argv) {
    if (argc < 2) {
        Usage();
        // Exit 2 for a missing or unknown command; help exits 0.
        return 2;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "info") == 0) return RunInfoCommand(argc - 1, argv + 1);
    if (std::strcmp(command, "convert") == 0) return RunConvertCommand(argc - 1, argv + 1);
    if (std::strcmp(command, "render") == 0) return RunRenderCommand(argc - 1, argv + 1);
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
        Usage();
        return 0;
    }
    // The unknown word is echoed before the usage.
    std::fprintf(stderr, "qx: unknown command \"%s\"\n", command);
    Usage();
    return 2;
}
