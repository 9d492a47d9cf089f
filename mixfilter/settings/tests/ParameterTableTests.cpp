/*
 * Checks a table that binds names to variables owned by the caller, for int, bool, double and
 * string values. Register writes the default into the variable, Set writes a new value if the
 * entry is writable and the value allowed, and Revert brings back the value recorded by the last
 * accepted Set. As the table works on the caller's own variable, some tests change it directly to
 * see what Revert restores.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ParameterConversions.h"
#include "ParameterTable.h"

namespace {

TEST(ParameterTable, UnknownNameIsRefusedEverywhereAndAddsNothing)
{
    ParameterTable<int> table;
    EXPECT_FALSE(table.Set("missing", 1));
    EXPECT_FALSE(table.Revert("missing"));
    EXPECT_FALSE(table.Contains("missing"));
    EXPECT_EQ(table.Find("missing"), nullptr);
    EXPECT_TRUE(table.GetNames().empty());
}

TEST(ParameterTable, RegisterWritesTheDefaultEvenOutsideTheAllowedValues)
{
    ParameterTable<int> table;
    int value = 0;
    // After the variable come the default, the read-only flag and the allowed values. An empty
    // list, as in other tests here, sets no limit.
    table.Register("level", &value, 7, false, {1, 2, 3});
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(table.Contains("level"));
    EXPECT_EQ(table.Find("level"), &value);
    EXPECT_TRUE(table.Set("level", 2));
    EXPECT_EQ(value, 2);
    // The list binds Set but not Register, so the default 7 cannot be set again once it has been
    // replaced.
    EXPECT_FALSE(table.Set("level", 7));
    EXPECT_EQ(value, 2);
}

TEST(ParameterTable, SecondRegistrationKeepsTheFirstBinding)
{
    ParameterTable<int> table;
    int first = 0;
    int second = 99;
    table.Register("x", &first, 1, true, {});
    // Nothing of a repeated registration is taken over: not the variable, the default, the flag or
    // the list.
    table.Register("x", &second, 2, false, {5});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 99);
    EXPECT_EQ(table.Find("x"), &first);
    // Still read-only from the first registration.
    EXPECT_FALSE(table.Set("x", 5));
}

TEST(ParameterTable, SetAndRevert)
{
    ParameterTable<int> table;
    int value = 0;
    table.Register("v", &value, 1, false, {});
    EXPECT_FALSE(table.Revert("v")) << "nothing to revert before the first set";

    EXPECT_TRUE(table.Set("v", 5));
    EXPECT_TRUE(table.Revert("v"));
    EXPECT_EQ(value, 1);

    // Revert goes back one step and keeps no longer history: after 1, 5 and 7 the recorded value
    // is 5, not 1.
    EXPECT_TRUE(table.Set("v", 5));
    EXPECT_TRUE(table.Set("v", 7));
    EXPECT_TRUE(table.Revert("v"));
    EXPECT_EQ(value, 5);
    value = 42;
    EXPECT_TRUE(table.Revert("v")) << "the previous value stays for a second revert";
    EXPECT_EQ(value, 5);
}

TEST(ParameterTable, SettingTheCurrentValueRecordsItAsPrevious)
{
    ParameterTable<int> table;
    int value = 0;
    table.Register("v", &value, 3, false, {});
    EXPECT_TRUE(table.Set("v", 3));
    // A direct write bypasses the table, so 3 stays the recorded value and Revert has a visible
    // effect.
    value = 10;
    EXPECT_TRUE(table.Revert("v"));
    EXPECT_EQ(value, 3);
}

TEST(ParameterTable, RefusedSetKeepsVariableAndPreviousValue)
{
    ParameterTable<int> table;
    int value = 0;
    table.Register("v", &value, 1, false, {1, 5, 7});
    EXPECT_TRUE(table.Set("v", 5));
    // If the refused 6 had recorded the current 5 as previous, the Revert below would give 5
    // instead of 1.
    EXPECT_FALSE(table.Set("v", 6));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(table.Revert("v"));
    EXPECT_EQ(value, 1);
}

TEST(ParameterTable, ReadOnlyRefusesEverySetEvenItsOwnValue)
{
    ParameterTable<bool> table;
    bool value = false;
    table.Register("locked", &value, true, true, {});
    EXPECT_FALSE(table.Set("locked", true));
    EXPECT_FALSE(table.Set("locked", false));
    EXPECT_TRUE(value);
    EXPECT_FALSE(table.Revert("locked"));
}

TEST(ParameterTable, DoubleEqualityIsExact)
{
    ParameterTable<double> table;
    double value = 0.0;
    table.Register("d", &value, 0.0, false, {0.1, -0.0, std::numeric_limits<double>::quiet_NaN()});
    double fromText = 0.0;
    // Reading the text has to give the very same double as the literal 0.1 in the list, or the
    // exact comparison fails.
    ASSERT_TRUE(StringToDouble("0.1", &fromText));
    EXPECT_TRUE(table.Set("d", fromText));
    // Close enough to 0.1 to slip through a comparison with a tolerance.
    ASSERT_TRUE(StringToDouble("0.10000001", &fromText));
    EXPECT_FALSE(table.Set("d", fromText));
    EXPECT_TRUE(table.Set("d", 0.0)) << "0.0 equals -0.0";
    EXPECT_FALSE(table.Set("d", std::numeric_limits<double>::quiet_NaN()))
        << "a NaN equals nothing";
}

TEST(ParameterTable, TextEqualityIsCaseSensitive)
{
    ParameterTable<std::string> table;
    std::string value;
    table.Register("mode", &value, "low", false, {"low", "high"});
    EXPECT_FALSE(table.Set("mode", "LOW"));
    // A prefix of an allowed text; a comparison that stops at the shorter length would accept it.
    EXPECT_FALSE(table.Set("mode", "hig"));
    EXPECT_TRUE(table.Set("mode", "high"));
    EXPECT_EQ(value, "high");
}

TEST(ParameterTable, BoolAllowedValues)
{
    ParameterTable<bool> table;
    bool value = true;
    table.Register("b", &value, true, false, {true});
    EXPECT_FALSE(table.Set("b", false));
    EXPECT_TRUE(table.Set("b", true));
}

TEST(ParameterTable, NamesAscendByUnsignedBytesPrefixFirst)
{
    ParameterTable<int> table;
    int values[7] = {};
    const char* names[] = {"b", "a", "ab", "B", "\xE4", "a\x7F", ""};
    for (int i = 0; i < 7; ++i)
        table.Register(names[i], &values[i], 0, false, {});
    // The byte 7F is above the letter b, yet "a\x7F" comes before "b" because the first byte
    // decides. The byte E4 sorts last only if bytes compare as unsigned; as a signed char it would
    // be negative and come before the letters.
    const std::vector<std::string> expected = {"", "B", "a", "ab", "a\x7F", "b", "\xE4"};
    EXPECT_EQ(table.GetNames(), expected);
}

TEST(ParameterTable, NamesAreCaseSensitive)
{
    ParameterTable<int> table;
    int lower = 0;
    int upper = 0;
    table.Register("gain", &lower, 1, false, {});
    table.Register("Gain", &upper, 2, false, {});
    EXPECT_TRUE(table.Set("Gain", 20));
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 20);
}

} // namespace
