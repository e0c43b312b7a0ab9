#pragma once
// `qx render IN.x OUT.png [options]`: argv[0] is "render".
int RunRenderCommand(int argc, char** argv);
