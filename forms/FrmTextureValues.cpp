#include "forms/FrmTextureValues.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "error/Exceptions.h"

namespace texture_values {

namespace {

int NearestStep(double value, int max) {
    if (!(value > 0)) return 0;  // NaN too
    return static_cast<int>(std::min<double>(max, std::floor(value + 0.5)));
}

std::string Trimmed(const QString& text) { return text.trimmed().toStdString(); }

}  // namespace

float ComponentOfBar(int position) { return static_cast<float>(position) / kBarMax; }

int BarOfComponent(float component) { return NearestStep(double(component) * kBarMax, kBarMax); }

int ByteOfComponent(float component) { return NearestStep(double(component) * 255.0, 255); }

int BarOfByte(int byte) { return NearestStep(double(byte) * kBarMax / 255.0, kBarMax); }

std::int32_t ParseInteger(const QString& text) {
    const std::string s = Trimmed(text);
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (first != last && *first == '+') ++first;
    std::int32_t value = 0;
    const auto r = std::from_chars(first, last, value);
    // from_chars takes no '+' and no blanks inside; "+-1" stays an error.
    if (s.empty() || r.ec != std::errc() || r.ptr != last || (first != s.data() && *first == '-'))
        throw EConvertError::InvalidInteger(text.toStdString());
    return value;
}

double ParseFloat(const QString& text) {
    const std::string s = Trimmed(text);
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (first != last && *first == '+') ++first;
    double value = 0;
    const auto r = std::from_chars(first, last, value, std::chars_format::general);
    // Words such as "inf" and "nan" are not numbers a user types.
    const bool word = std::any_of(first, last, [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) && c != 'e' && c != 'E';
    });
    if (s.empty() || word || r.ec != std::errc() || r.ptr != last ||
        (first != s.data() && *first == '-'))
        throw EConvertError::InvalidFloat(text.toStdString());
    return value;
}

QString FixedText(double value, int decimals) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    QString text = QString::fromLatin1(buffer, static_cast<int>(r.ptr - buffer));
    // A value that rounds to zero shows without its sign.
    if (text.startsWith('-') && text.count('0') == text.size() - 1 - (decimals > 0 ? 1 : 0))
        text.remove(0, 1);
    return text;
}

}  // namespace texture_values
