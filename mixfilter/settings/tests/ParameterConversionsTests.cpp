/*
 * Checks the conversions between text and int, unsigned, double and bool values in both
 * directions. The value-to-text tests compare whole strings, while the text-to-value tests are
 * tables of Reading rows that ExpectReadings runs through a converter. A converter reports by its
 * return value whether the text was a value, and must leave the caller's variable alone when it
 * was not. Numbers may have blanks around them; a bool text has to match exactly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "ParameterConversions.h"

namespace {

TEST(ParameterConversions, IntToText)
{
    EXPECT_EQ(IntToString(0), "0");
    EXPECT_EQ(IntToString(42), "42");
    EXPECT_EQ(IntToString(-7), "-7");
    // INT_MIN has no positive counterpart in int, so a conversion that negates the number first
    // would overflow here.
    EXPECT_EQ(IntToString(INT_MIN), "-2147483648");
    EXPECT_EQ(IntToString(INT_MAX), "2147483647");
}

TEST(ParameterConversions, UnsignedToText)
{
    EXPECT_EQ(UnsignedToString(0u), "0");
    EXPECT_EQ(UnsignedToString(100u), "100");
    EXPECT_EQ(UnsignedToString(UINT_MAX), "4294967295");
}

TEST(ParameterConversions, DoubleToTextWithAtLeastTwoDecimals)
{
    // Each value as its literal reads, with no digit fewer than two after the point.
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {3.14159, "3.14159"},
        {2.0, "2.00"},
        {0.5, "0.50"},
        {-0.5, "-0.50"},
        {0.1, "0.10"},
        {2.675, "2.675"},
        {0.125, "0.125"},
        {1e20, "100000000000000000000.00"},
        {-1234567.891, "-1234567.891"},
        {1e-7, "0.0000001"},
    };
    // The 2 is a minimum, not a rounding: 2.0 is padded to 2.00, but 2.675 keeps its third
    // decimal. Very large and very small values are written out without an exponent.
    for (const auto& c : cases)
        EXPECT_EQ(DoubleToString(c.value, 2), c.expected) << c.value;
}

TEST(ParameterConversions, DoubleToTextPadsToTheDecimals)
{
    EXPECT_EQ(DoubleToString(3.0, 0), "3");
    EXPECT_EQ(DoubleToString(3.0, 4), "3.0000");
    // Asking for 0 decimals cuts nothing off; the point goes only when there is no fraction, as
    // with 3.0 above.
    EXPECT_EQ(DoubleToString(3.14159, 0), "3.14159");
    EXPECT_EQ(DoubleToString(3.14159, 4), "3.14159");
    // Five decimals are there and seven are asked for, so two zeros are added.
    EXPECT_EQ(DoubleToString(3.14159, 7), "3.1415900");
}

TEST(ParameterConversions, DoubleToTextOfValuesThatAreNotFinite)
{
    // The padding must not touch these words, although two decimals are asked for.
    EXPECT_EQ(DoubleToString(std::numeric_limits<double>::quiet_NaN(), 2), "nan");
    EXPECT_EQ(DoubleToString(std::numeric_limits<double>::infinity(), 2), "inf");
    EXPECT_EQ(DoubleToString(-std::numeric_limits<double>::infinity(), 2), "-inf");
}

TEST(ParameterConversions, BoolToText)
{
    EXPECT_EQ(BoolToString(true), "1");
    EXPECT_EQ(BoolToString(false), "0");
}

// A text and the value it reads as; a case without a value is a text that is no value.
template <typename Value>
struct Reading {
    const char* text;
    // The return value wanted from the converter; when it is false, the expected value below plays
    // no part.
    bool read;
    Value expected;
};

// Checks both the return value and the variable for each row. The untouched value should differ
// from what a faulty converter might write: with 77, a converter that stores 12 for "12abc" before
// refusing it is caught.
template <typename Value, std::size_t N>
void ExpectReadings(bool (*convert)(const std::string&, Value*), const Reading<Value> (&cases)[N],
                    Value untouched)
{
    for (const auto& c : cases) {
        // Set anew for each row, so that the result of one row cannot hide a missing write in the
        // next.
        Value value = untouched;
        EXPECT_EQ(convert(c.text, &value), c.read) << '"' << c.text << '"';
        EXPECT_EQ(value, c.read ? c.expected : untouched) << '"' << c.text << '"';
    }
}

TEST(ParameterConversions, TextToInt)
{
    // The whole text has to be a number, so "12abc" and "1 2" are refused instead of read up to
    // the first bad character. One step past either limit is refused too, neither wrapped nor
    // clamped.
    const Reading<int> cases[] = {
        {"12", true, 12},
        {"+42", true, 42},
        {"-42", true, -42},
        {"  \t\n7", true, 7},
        {"7 ", true, 7},
        {"0012", true, 12},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"12abc", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"+-3", false, 0},
        {"++3", false, 0},
        {"3.9", false, 0},
        {"1 2", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999", false, 0},
        {"999999999999999999999999999999", false, 0},
    };
    ExpectReadings(StringToInt, cases, 77);
}

TEST(ParameterConversions, TextToUnsigned)
{
    const Reading<unsigned int> cases[] = {
        {"4294967295", true, 4294967295u},
        {"  17", true, 17u},
        {"+17", true, 17u},
        {"0", true, 0u},
        {"12abc", false, 0u},
        {"abc", false, 0u},
        {"", false, 0u},
        {"4294967296", false, 0u},
        {"99999999999999999999", false, 0u},
        // A negative number is no unsigned number.
        {"-1", false, 0u},
        {" -5", false, 0u},
        {"-0", false, 0u},
    };
    ExpectReadings(StringToUnsigned, cases, 77u);
}

TEST(ParameterConversions, TextToDouble)
{
    // A number too large for a double, such as 1e999, is refused instead of becoming infinity, in
    // line with the refusal of the written forms of infinity and NaN.
    const Reading<double> cases[] = {
        {"1.5", true, 1.5},
        {"  -2.25", true, -2.25},
        {"+.5", true, 0.5},
        {"5.", true, 5.0},
        {"1e3", true, 1000.0},
        {"2.5E-1", true, 0.25},
        {"0.1", true, 0.1},
        {"0.125 ", true, 0.125},
        {"1,5", false, 0.0},
        {"-2.25xyz", false, 0.0},
        {"abc", false, 0.0},
        {"", false, 0.0},
        {".", false, 0.0},
        {"1e", false, 0.0},
        {"1e999", false, 0.0},
        {"-1e999", false, 0.0},
        {"inf", false, 0.0},
        {"-infinity", false, 0.0},
        {"nan", false, 0.0},
        {"0x10", false, 0.0},
    };
    ExpectReadings(StringToDouble, cases, 7.5);
}

TEST(ParameterConversions, TextToBool)
{
    const Reading<bool> cases[] = {
        {"1", true, true},       {"TRUE", true, true},   {"true", true, true},
        {"0", true, false},      {"FALSE", true, false}, {"false", true, false},
        {"False", false, false}, {"yes", false, false},  {"no", false, false},
        {"off", false, false},   {"", false, false},     {" 0", false, false},
        {"0 ", false, false},
    };
    // A bool has just two values, so one pass is not enough: a converter that wrote true for a
    // refused text would pass with true as the untouched value and fails in the second run.
    ExpectReadings(StringToBool, cases, true);
    ExpectReadings(StringToBool, cases, false);
}

} // namespace
