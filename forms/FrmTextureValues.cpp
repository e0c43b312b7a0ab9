/*
 * Converts a transparent-colour component (0..1) to a bar position or a byte and back, rounding to
 * the nearest step and clamping: component 0.5 gives bar 100 and byte 128.
 */
#include "forms/FrmTextureValues.h"

#include <algorithm>
#include <cmath>

namespace texture_values {

namespace {

int NearestStep(double value, int max) {
    // The comparison is false for NaN, so zero, negatives and NaN all give 0.
    if (!(value > 0)) return 0;  // NaN too
    return static_cast<int>(std::min<double>(max, std::floor(value + 0.5)));
}

}  // namespace

float ComponentOfBar(int position) { return static_cast<float>(position) / kBarMax; }

int BarOfComponent(float component) { return NearestStep(double(component) * kBarMax, kBarMax); }

int ByteOfComponent(float component) { return NearestStep(double(component) * 255.0, 255); }

int BarOfByte(int byte) { return NearestStep(double(byte) * kBarMax / 255.0, kBarMax); }

}  // namespace texture_values
