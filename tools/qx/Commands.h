#pragma once
// The qx sub-commands. argv[0] is the sub-command's own name.
#include <string>

#include "engine/Result.h"

int RunInfoCommand(int argc, char** argv);
int RunConvertCommand(int argc, char** argv);

// "D3DRMERR_BADFILE" for a known code, else the code in hex.
std::string ErrorName(HRESULT hr);
// Prints "qx <command>: <error name>: <message>" to standard error.
void PrintFailure(const char* command, HRESULT hr, const std::string& message);
