#pragma once
// Conversion of typed numbers and of numbers shown for editing: "." is the
// decimal separator whatever the process locale.
#include <cstdint>
#include <string>

// The number in text: optional surrounding blanks, an optional sign, digits
// with an optional "." and an optional exponent. Throws
// EConvertError::InvalidFloat(text) for anything else, and for values that
// are not finite (overflow, "inf", "nan").
double StrToFloat(const std::string& text);

// As StrToFloat, for a value kept in a float: a number beyond the float
// range is a conversion error too.
float StrToSingle(const std::string& text);

// A decimal integer with optional surrounding blanks and an optional sign,
// as a 32-bit signed value. Throws EConvertError::InvalidInteger(text) for
// anything else, including values out of range.
std::int32_t StrToInt(const std::string& text);

// Fixed notation with `decimals` digits after ".": the value's 15
// significant digits rounded half away from zero (0.125 shows as "0.13"
// with two decimals). A value that rounds to zero shows without a minus
// sign. Magnitudes from 1e15 up, which fixed notation cannot show with 15
// digits, use exponent notation; NaN and infinities show as "NAN", "INF"
// and "-INF".
std::string FormatFixed(double value, int decimals);
