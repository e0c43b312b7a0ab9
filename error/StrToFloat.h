#pragma once
// Conversion of typed numbers: "." is the decimal separator whatever the
// process locale.
#include <string>

// The number in text: optional surrounding blanks, an optional sign, digits
// with an optional "." and an optional exponent. Throws
// EConvertError::InvalidFloat(text) for anything else, and for values that
// are not finite (overflow, "inf", "nan").
double StrToFloat(const std::string& text);
