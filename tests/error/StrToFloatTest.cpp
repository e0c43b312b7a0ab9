/*
 * Tests the number parsers StrToFloat, StrToSingle and StrToInt and the formatter FormatFixed
 * under a locale whose decimal separator is a comma. The parsers accept surrounding whitespace,
 * one optional sign and a dot as separator. Any other text throws EConvertError with a fixed
 * message that quotes the input. FormatFixed rounds to the requested number of decimals and
 * switches to exponent form for large magnitudes.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <string>

#include "error/Exceptions.h"
#include "error/StrToFloat.h"

namespace {

TEST(StrToFloat, ReadsNumbersWithADotWhateverTheLocale) {
    // A locale with a decimal comma must not change the reading.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const struct {
        const char* text;
        double value;
    } kCases[] = {
        {"1.1", 1.1}, {"  -2.5 ", -2.5}, {"+3", 3}, {".5", 0.5}, {"5.", 5},
        {"1e3", 1000}, {"-1.5E-2", -0.015}, {"0", 0},
    };
    for (const auto& c : kCases) EXPECT_DOUBLE_EQ(StrToFloat(c.text), c.value) << c.text;
    // Resets LC_NUMERIC so later tests do not run under the comma locale.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(StrToFloat, RejectsTextsThatAreNoFiniteNumber) {
    // Rejected inputs include a comma separator, trailing text, a doubled sign, infinities and
    // NaN, hex, a space inside the number, and 1e999, which overflows a double.
    for (const char* text : {"", " ", "1,5", "abc", "1.5x", "--1", "+-1", "inf", "-INF", "nan",
                             "1e999", "0x10", "1 2"}) {
        try {
            StrToFloat(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid floating point value");
        }
    }
}

TEST(StrToFloat, SingleRefusesNumbersNoFloatCanHold) {
    // 3.4e38 is still below the largest float, about 3.40282e38, so it is accepted.
    EXPECT_FLOAT_EQ(StrToSingle(" 3.4e38"), 3.4e38f);
    EXPECT_FLOAT_EQ(StrToSingle("-1e-3"), -0.001f);
    // Both values are finite doubles but lie beyond the float range, so they must throw rather
    // than become infinities.
    for (const char* text : {"1e39", "-3.5e38"}) {
        try {
            StrToSingle(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid floating point value");
        }
    }
}

TEST(StrToFloat, IntegersTakeTheInt32RangeOnly) {
    // The exact int32 bounds parse, and 2147483648 is one past INT32_MAX, so it throws; exponent
    // and hex forms are not integers at all.
    EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
    EXPECT_EQ(StrToInt(" +2147483647\t"), INT32_MAX);
    for (const char* text : {"2147483648", "1e3", "0x1", "+ 1", "-"})
        EXPECT_THROW(StrToInt(text), EConvertError) << text;
}

TEST(FormatFixed, RoundsFifteenSignificantDigitsHalfAwayFromZero) {
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // For example, -0.004 rounds to zero and prints without a minus sign, 0.9996 to three decimals
    // carries over to 1.000, and from 1e15 on the value is printed in exponent form with fifteen
    // significant digits.
    const struct {
        double value;
        int decimals;
        const char* text;
    } kCases[] = {
        {0.125, 2, "0.13"},     {-0.125, 2, "-0.13"},  {2.675, 2, "2.68"},  // 2.67499999... in binary
        {0.9996, 3, "1.000"},   {999.995, 2, "1000.00"}, {-0.004, 2, "0.00"},
        {-0.0, 3, "0.000"},     {1e-20, 2, "0.00"},    {0.5, 0, "1"},      {-12.25, 1, "-12.3"},
        {123456789012.345, 3, "123456789012.345"},     {1e14 + 0.25, 2, "100000000000000.00"},
        {1e15, 2, "1.00000000000000e+15"},             {-2.5e20, 3, "-2.50000000000000e+20"},
        {NAN, 2, "NAN"},        {INFINITY, 2, "INF"},  {-INFINITY, 3, "-INF"},
    };
    // Streaming the value names the failing case in the report.
    for (const auto& c : kCases) EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.value;
    // Restores the C locale, as the test above does.
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
