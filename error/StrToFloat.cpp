#include "error/StrToFloat.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>

#include "error/Exceptions.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text between surrounding blanks, as [first, last).
void Trim(const std::string& text, const char*& first, const char*& last) {
    first = text.data();
    last = first + text.size();
    while (first != last && IsBlank(*first)) ++first;
    while (last != first && IsBlank(last[-1])) --last;
}

// from_chars takes no "+"; skips one, but only before a digit (or "." for a
// float), so that "+-1" and "++1" stay errors.
void SkipPlus(const char*& first, const char* last) {
    if (first != last && *first == '+') ++first;
}

// Digits of a positive value rounded to `keep` digits from the front of its
// 15 significant digits; a carry may add a leading "1".
std::string RoundedDigits(const std::string& digits, int keep) {
    if (keep < 0) return "0";
    if (keep >= static_cast<int>(digits.size())) return digits + std::string(keep - digits.size(), '0');
    std::string kept = digits.substr(0, keep);
    if (digits[keep] < '5') return kept;
    for (int i = keep - 1; i >= 0; --i) {
        if (kept[i] < '9') {
            ++kept[i];
            return kept;
        }
        kept[i] = '0';
    }
    return "1" + kept;
}
}  // namespace

double StrToFloat(const std::string& text) {
    const char *first, *last;
    Trim(text, first, last);
    // from_chars accepts "inf" and "nan"; a number here must start with a
    // digit or "." after its sign.
    const bool plus = first != last && *first == '+';
    SkipPlus(first, last);
    const char* body = (!plus && first != last && *first == '-') ? first + 1 : first;
    if (body == last || !(IsDigit(*body) || *body == '.')) throw EConvertError::InvalidFloat(text);
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || !std::isfinite(value))
        throw EConvertError::InvalidFloat(text);
    return value;
}

float StrToSingle(const std::string& text) {
    const double value = StrToFloat(text);
    if (std::fabs(value) > FLT_MAX) throw EConvertError::InvalidFloat(text);
    return static_cast<float>(value);
}

std::int32_t StrToInt(const std::string& text) {
    const char *first, *last;
    Trim(text, first, last);
    const bool plus = first != last && *first == '+';
    SkipPlus(first, last);
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (first == last || (plus && *first == '-') || ec != std::errc() || end != last)
        throw EConvertError::InvalidInteger(text);
    return value;
}

std::string FormatFixed(double value, int decimals) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char buffer[64];
    if (std::fabs(value) >= 1e15) {
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
        return std::string(buffer, r.ptr);
    }
    // "d.dddddddddddddde±x": |value| is 0.ddd... x 10^point.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
    const std::string digits = std::string(1, buffer[0]) + std::string(buffer + 2, 14);
    int exponent = 0;
    const char* e = buffer + 16;  // just after the 14 decimals, at the 'e'
    std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exponent);
    const int point = exponent + 1;
    // The digits of |value| x 10^decimals, rounded, without leading zeros.
    std::string scaled = RoundedDigits(digits, point + decimals);
    scaled.erase(0, std::min(scaled.find_first_not_of('0'), scaled.size()));
    const bool zero = scaled.empty();
    const std::size_t width = static_cast<std::size_t>(decimals) + 1;
    if (scaled.size() < width) scaled.insert(0, width - scaled.size(), '0');
    if (decimals > 0) scaled.insert(scaled.size() - decimals, ".");
    return (value < 0 && !zero ? "-" : "") + scaled;
}
