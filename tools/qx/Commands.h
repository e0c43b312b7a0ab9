#pragma once
// The qx sub-commands. argv[0] is the sub-command's own name.
#include <string>

#include "engine/Engine.h"

int RunInfoCommand(int argc, char** argv);
int RunConvertCommand(int argc, char** argv);
// Opens in as the editor's Open Scene does and writes it to out with the
// scene writer (text). 0 on success; 1 with the reason on standard error.
int RunConvertScene(const char* in, const char* out, D3DRMSAVEOPTIONS options);

// "D3DRMERR_BADFILE" for a known code, else the code in hex.
std::string ErrorName(HRESULT hr);
// Prints "qx <command>: <error name>: <message>" to standard error.
void PrintFailure(const char* command, HRESULT hr, const std::string& message);
