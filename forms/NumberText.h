#pragma once
// The shared number conversions for text in edits and labels.
#include <QString>
#include <cstdint>

#include "error/StrToFloat.h"

inline double StrToFloat(const QString& text) { return StrToFloat(text.toStdString()); }
inline float StrToSingle(const QString& text) { return StrToSingle(text.toStdString()); }
inline std::int32_t StrToInt(const QString& text) { return StrToInt(text.toStdString()); }
inline QString FixedText(double value, int decimals) { return QString::fromStdString(FormatFixed(value, decimals)); }
