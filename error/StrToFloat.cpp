#include "error/StrToFloat.h"

#include <charconv>
#include <cmath>

#include "error/Exceptions.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

double StrToFloat(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    while (first != last && IsBlank(*first)) ++first;
    while (last != first && IsBlank(last[-1])) --last;
    // from_chars takes no "+" and accepts "inf" and "nan"; a number here
    // must start with a digit or "." after its sign.
    const bool plus = first != last && *first == '+';
    if (plus) ++first;
    const char* body = (!plus && first != last && *first == '-') ? first + 1 : first;
    if (body == last || !(IsDigit(*body) || *body == '.')) throw EConvertError::InvalidFloat(text);
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || !std::isfinite(value))
        throw EConvertError::InvalidFloat(text);
    return value;
}
