#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "ParameterConversions.h"

namespace {

template <typename Value>
struct FromText {
    const char* text;
    Value expected;
};

TEST(ParameterConversions, IntToText)
{
    EXPECT_EQ(IntToString(0), "0");
    EXPECT_EQ(IntToString(42), "42");
    EXPECT_EQ(IntToString(-7), "-7");
    EXPECT_EQ(IntToString(INT_MIN), "-2147483648");
    EXPECT_EQ(IntToString(INT_MAX), "2147483647");
}

TEST(ParameterConversions, UnsignedToText)
{
    EXPECT_EQ(UnsignedToString(0u), "0");
    EXPECT_EQ(UnsignedToString(100u), "100");
    EXPECT_EQ(UnsignedToString(UINT_MAX), "4294967295");
}

TEST(ParameterConversions, DoubleToTextWithTwoDecimals)
{
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {3.14159, "3.14"},
        {2.0, "2.00"},
        {0.5, "0.50"},
        {-0.5, "-0.50"},
        {2.675, "2.67"}, // 2.675 is stored as 2.67499999...
        {0.125, "0.12"}, // exactly halfway: round half to even, as printf does
        {1e20, "100000000000000000000.00"},
        {-1234567.891, "-1234567.89"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DoubleToString(c.value, 2), c.expected) << c.value;
}

TEST(ParameterConversions, DoubleToTextHonoursTheDecimals)
{
    EXPECT_EQ(DoubleToString(3.14159, 0), "3");
    EXPECT_EQ(DoubleToString(3.14159, 4), "3.1416");
}

TEST(ParameterConversions, DoubleToTextOfValuesThatAreNotFinite)
{
    EXPECT_EQ(DoubleToString(std::numeric_limits<double>::quiet_NaN(), 2), "nan");
    EXPECT_EQ(DoubleToString(std::numeric_limits<double>::infinity(), 2), "inf");
    EXPECT_EQ(DoubleToString(-std::numeric_limits<double>::infinity(), 2), "-inf");
}

TEST(ParameterConversions, BoolToText)
{
    EXPECT_EQ(BoolToString(true), "1");
    EXPECT_EQ(BoolToString(false), "0");
}

TEST(ParameterConversions, TextToInt)
{
    const FromText<int> cases[] = {
        {"12abc", 12},
        {"+42", 42},
        {"-42", -42},
        {"abc", 0},
        {"", 0},
        {"  \t\n7", 7},
        {"-", 0},
        {"+-3", 0},
        {"3.9", 3},
        {"0012", 12},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX},
        {"-2147483649", INT_MIN},
        {"999999999999999999999999999999", INT_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringToInt(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ParameterConversions, TextToUnsigned)
{
    const FromText<unsigned int> cases[] = {
        {"12abc", 12u},
        {"abc", 0u},
        {"", 0u},
        {"4294967295", 4294967295u},
        {"4294967296", 0u},
        {"99999999999999999999", 0u},
        {"  17", 17u},
        {"+17", 17u},
        // A negative number is no unsigned number.
        {"-1", 0u},
        {" -5", 0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringToUnsigned(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ParameterConversions, TextToDouble)
{
    const FromText<double> cases[] = {
        {"1.5", 1.5},
        {"1,5", 1.0},
        {"abc", 0.0},
        {"", 0.0},
        {"  -2.25xyz", -2.25},
        {"+.5", 0.5},
        {"1e3", 1000.0},
        {"2.5E-1", 0.25},
        {"0.1", 0.1},
        {"1e999", 0.0},
        {"-1e999", 0.0},
        {"inf", 0.0},
        {"nan", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringToDouble(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ParameterConversions, TextToBool)
{
    const FromText<bool> cases[] = {
        {"1", true},      {"TRUE", true},  {"true", true},  {"0", false},
        {"FALSE", false}, {"false", false}, {"False", true}, {"yes", true},
        {"no", true},     {"", true},      {" 0", true},    {"0 ", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringToBool(c.text), c.expected) << '"' << c.text << '"';
}

} // namespace
