#include <gtest/gtest.h>

#include <clocale>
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
    std::setlocale(LC_NUMERIC, "C");
}

TEST(StrToFloat, RejectsTextsThatAreNoFiniteNumber) {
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

}  // namespace
