#include "xfile/XofNumber.h"

#include <charconv>
#include <cmath>
#include <cstring>

void AppendXofFloat(std::string& out, double value) {
    if (!std::isfinite(value)) value = 0;
    // to_chars with precision 6 in general form is "%.6g" in the C locale;
    // the alternate form's decimal point and trailing zeros are added here.
    char buffer[40];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    const char* end = r.ptr;
    const char* exponent = static_cast<const char*>(std::memchr(buffer, 'e', static_cast<std::size_t>(end - buffer)));
    const char* mantissaEnd = exponent ? exponent : end;

    int significant = 0;
    bool leading = true;
    bool hasPoint = false;
    for (const char* p = buffer; p != mantissaEnd; ++p) {
        if (*p == '.') hasPoint = true;
        if (*p < '0' || *p > '9') continue;
        if (leading && *p == '0') continue;
        leading = false;
        ++significant;
    }
    if (significant == 0) significant = 1;  // zero is written as one digit, "0"

    out.append(static_cast<const char*>(buffer), mantissaEnd);
    if (!hasPoint) out.push_back('.');
    if (significant < 6) out.append(static_cast<std::size_t>(6 - significant), '0');
    out.append(mantissaEnd, end);
}

std::string XofFloat(double value) {
    std::string s;
    AppendXofFloat(s, value);
    return s;
}
