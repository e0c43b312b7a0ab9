#pragma once
// Numbers in the scene writer's text: printf's "%#.6g" (six significant
// digits, trailing zeros kept, a decimal point always present, exponent form
// below 1e-4 and from 1e6 on), with "." as the decimal point whatever the
// process locale.
#include <string>

// Appends value in that form to out. A value that is not finite is written
// as 0, since no reader of the file format takes "nan" or "inf".
void AppendXofFloat(std::string& out, double value);
std::string XofFloat(double value);
