/*
 * Checks a settings store from outside: which text a value reads as, which texts set it, how much
 * buffer a call needs and what a refused call leaves behind. Each test binds local variables with
 * AddParameter, then compares the returned codes, the texts and often the variables themselves.
 * Read and Listing wrap the two calls that fill a buffer. Where a test loops over a table of
 * cases, all of them run on one store in order, so a case starts from the state the one before it
 * left.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "SettingsStore.h"

namespace {

// Occurs in none of the value texts used here, so a byte that still holds it was not written.
const char kUntouched = '#';

// Reads a parameter through the interface; the buffer starts filled with a marker so that
// tests can see what was written.
struct Reading {
    HRESULT result;
    // The value on success; otherwise the whole 256-byte buffer, so that a test can compare it
    // with an untouched one.
    std::string text;
    unsigned int length;
};

// `bufferSize` is only what the store is told. The real buffer stays at 256 bytes, so a larger
// size must not be passed.
Reading Read(ISettingsInterface& store, const char* name, unsigned int bufferSize = 256)
{
    std::string buffer(256, kUntouched);
    // No value here has a text this long, so finding 12345 afterwards means that the call left the
    // length alone.
    unsigned int length = 12345;
    HRESULT result = store.GetParameter(name, bufferSize, &buffer[0], &length);
    if (result == S_OK) {
        EXPECT_EQ(buffer[length], '\0');
    }
    return {result, result == S_OK ? buffer.substr(0, length) : buffer, length};
}

std::string Listing(ISettingsInterface& store)
{
    // Uninitialised on purpose of brevity: the returned string ends at the zero byte the store
    // writes.
    char buffer[1024];
    EXPECT_EQ(store.GetParameterSettings(buffer, sizeof buffer), S_OK);
    return buffer;
}

TEST(SettingsStore, EmptyStore)
{
    SettingsStore store;
    char buffer[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    // Even an empty listing needs its zero byte: a length of 0 does not fit a size of 0 but fits a
    // size of 1.
    EXPECT_EQ(store.GetParameterSettings(buffer, 0), E_FAIL);
    EXPECT_EQ(buffer[0], kUntouched);
    EXPECT_EQ(store.GetParameterSettings(buffer, 1), S_OK);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], kUntouched);
    EXPECT_EQ(Read(store, "anything").result, E_FAIL);
    EXPECT_EQ(store.SetParameter("anything", "1"), E_FAIL);
    EXPECT_FALSE(store.RevertParameter("anything"));
}

TEST(SettingsStore, ValueTextsThroughGetParameter)
{
    SettingsStore store;
    int i = 0;
    unsigned int u = 0;
    double pi = 0;
    double two = 0;
    bool on = false;
    // Starts as the opposite of its default, so the "0" read below shows that registering wrote
    // the variable.
    bool off = true;
    std::string text;
    // Written as a difference because 2147483648 is no int, so its negation would not be an int
    // expression either.
    store.AddParameter("int", &i, -2147483647 - 1);
    store.AddParameter("unsigned", &u, 4294967295u);
    store.AddParameter("pi", &pi, 3.14159);
    store.AddParameter("two", &two, 2.0);
    store.AddParameter("on", &on, true);
    store.AddParameter("off", &off, false);
    store.AddParameter("text", &text, std::string("hello world"));

    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"int", "-2147483648"}, {"unsigned", "4294967295"}, {"pi", "3.14159"}, {"two", "2.00"},
        {"on", "1"},           {"off", "0"},               {"text", "hello world"},
    };
    for (const auto& c : cases) {
        Reading reading = Read(store, c.name);
        EXPECT_EQ(reading.result, S_OK) << c.name;
        EXPECT_EQ(reading.text, c.expected) << c.name;
        EXPECT_EQ(reading.length, std::strlen(c.expected)) << c.name;
    }
    // The listing writes numbers alike, but bool as a word.
    const std::string listing = Listing(store);
    // Each line is searched for on its own, which leaves the order of the groups to
    // ListingOrderAndForm.
    for (const char* line :
         {"Parameter name: pi Value: 3.14159\r\n", "Parameter name: two Value: 2.00\r\n",
          "Parameter name: on Value: true\r\n", "Parameter name: off Value: false\r\n"})
        EXPECT_NE(listing.find(line), std::string::npos) << line;
}

TEST(SettingsStore, GetParameterReadsTheVariableInPlace)
{
    SettingsStore store;
    int value = 0;
    store.AddParameter("v", &value, 1);
    // Changed behind the store's back: the store keeps a pointer and no copy, so the next read
    // must give 77 and not the default of 1.
    value = 77;
    EXPECT_EQ(Read(store, "v").text, "77");
}

TEST(SettingsStore, GetParameterNeedsRoomForTheTerminator)
{
    SettingsStore store;
    int value = 0;
    store.AddParameter("v", &value, 1234);

    // "1234" has four characters and needs five bytes with its zero byte, so 4 is the largest size
    // refused and 5 the smallest accepted.
    Reading tooSmall = Read(store, "v", 4);
    EXPECT_EQ(tooSmall.result, E_OUTOFMEMORY);
    EXPECT_EQ(tooSmall.length, 12345u) << "length untouched";
    EXPECT_EQ(tooSmall.text, std::string(256, kUntouched)) << "buffer untouched";

    Reading fits = Read(store, "v", 5);
    EXPECT_EQ(fits.result, S_OK);
    EXPECT_EQ(fits.length, 4u);
    EXPECT_EQ(fits.text, "1234");

    EXPECT_EQ(Read(store, "v", 0).result, E_OUTOFMEMORY);
}

TEST(SettingsStore, SetParameterConvertsTheText)
{
    SettingsStore store;
    int i = 0;
    unsigned int u = 0;
    double d = 0;
    bool b = false;
    std::string s;
    store.AddParameter("i", &i, 0);
    store.AddParameter("u", &u, 0u);
    store.AddParameter("d", &d, 0.0);
    store.AddParameter("b", &b, false);
    store.AddParameter("s", &s, std::string());

    // The text read back is the value's own form, not the text that was set: "+42" loses its sign,
    // " 7 " its spaces, and "1e3" returns as "1000.00". Text is kept as it is; "Any Text" goes
    // before the empty string so that the latter has something to replace.
    const struct {
        const char* name;
        const char* value;
        const char* readBack;
    } cases[] = {
        {"i", "12", "12"},          {"i", "-5", "-5"},           {"i", "+42", "42"},
        {"i", " 7 ", "7"},          {"i", "-2147483648", "-2147483648"},
        {"u", "4294967295", "4294967295"},                       {"u", "+17", "17"},
        {"d", "1.5", "1.50"},       {"d", "-2.25", "-2.25"},     {"d", ".5", "0.50"},
        {"d", "1e3", "1000.00"},    {"d", "2.5E-1", "0.25"},     {"b", "false", "0"},
        {"b", "TRUE", "1"},         {"b", "FALSE", "0"},         {"b", "true", "1"},
        {"b", "0", "0"},            {"b", "1", "1"},             {"s", "Any Text", "Any Text"},
        {"s", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.SetParameter(c.name, c.value), S_OK) << c.name << '=' << c.value;
        EXPECT_EQ(Read(store, c.name).text, c.readBack) << c.name << '=' << c.value;
    }
}

TEST(SettingsStore, TextThatIsNoValueOfTheTypeIsRefused)
{
    SettingsStore store;
    int i = 0;
    unsigned int u = 0;
    double d = 0;
    bool b = false;
    store.AddParameter("i", &i, 5);
    store.AddParameter("u", &u, 5u);
    store.AddParameter("d", &d, 0.5);
    store.AddParameter("b", &b, true);
    // The range cases lie one step outside, such as 2147483648 and -2147483649 for int. "+-3"
    // fails because a plus sign is dropped only when no minus follows, and "1,5", "0x10" and
    // "1.5x" because reading stops before the end of the text. Bool texts are compared whole and
    // untrimmed, so "False" and " 0" match none of the accepted words.
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"i", "abc"}, {"i", "12abc"}, {"i", ""}, {"i", "-"}, {"i", "+-3"}, {"i", "3.9"},
        {"i", "2147483648"}, {"i", "-2147483649"}, {"i", "99999999999"},
        {"u", "abc"}, {"u", "12abc"}, {"u", ""}, {"u", "4294967296"}, {"u", "-1"}, {"u", " -5"},
        {"d", "abc"}, {"d", ""}, {"d", "1,5"}, {"d", "1e400"}, {"d", "-1e400"}, {"d", "nan"},
        {"d", "inf"}, {"d", "0x10"}, {"d", "1.5x"},
        {"b", "no"}, {"b", "off"}, {"b", ""}, {"b", "False"}, {"b", "yes"}, {"b", " 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.SetParameter(c.name, c.value), E_INVALIDARG) << c.name << '=' << c.value;
    // Every old value is kept, and nothing was set that could be reverted.
    EXPECT_EQ(i, 5);
    EXPECT_EQ(u, 5u);
    EXPECT_EQ(d, 0.5);
    EXPECT_TRUE(b);
    // The conversion fails before the table's Set is reached, and Set is the only place that
    // records a previous value.
    for (const char* name : {"i", "u", "d", "b"})
        EXPECT_FALSE(store.RevertParameter(name)) << name;
}

// A value is read as the text that sets exactly that value again, even where allowed values
// leave no room for a value read off by its last digits.
template <typename Value>
void ExpectTextRoundTrip(Value value)
{
    SettingsStore store;
    Value variable{};
    // The value is its own default and the only one allowed, so the set below gives S_OK only if
    // the text converts back to exactly this value.
    store.AddParameter("x", &variable, value, false, {value});
    // The longest text here is that of the smallest double, which takes 326 characters: "0." and
    // 324 digits.
    char buffer[1024];
    unsigned int length = 0;
    // A failure leaves this helper, as there would be no text to set, but the caller's loop goes
    // on with its next value.
    ASSERT_EQ(store.GetParameter("x", sizeof buffer, buffer, &length), S_OK) << value;
    EXPECT_EQ(store.SetParameter("x", buffer), S_OK) << value << " read as " << buffer;
    EXPECT_EQ(variable, value) << buffer;
}

TEST(SettingsStore, ValueReadsBackAsTextThatSetsItAgain)
{
    // Chosen to strain a fixed-point text: 1.0 / 3.0 needs many more than two decimals, 1e20 and
    // 1e-7 must come out without an exponent, the numeric limits give the longest texts, and -0.0
    // is written as "-0.00".
    for (double value : {0.125, 3.14159, 0.1, 2.675, -1234567.891, 1e20, 1e-7, 1.0 / 3.0,
                         123456789.123456789, std::numeric_limits<double>::max(),
                         std::numeric_limits<double>::min(),
                         std::numeric_limits<double>::denorm_min(), -0.0})
        ExpectTextRoundTrip(value);
    for (int value : {0, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
        ExpectTextRoundTrip(value);
    for (unsigned int value : {0u, std::numeric_limits<unsigned int>::max()})
        ExpectTextRoundTrip(value);
    for (bool value : {false, true})
        ExpectTextRoundTrip(value);
}

TEST(SettingsStore, AllowedValuesRefuseOtherTexts)
{
    SettingsStore store;
    int value = 0;
    std::string mode;
    store.AddParameter("level", &value, 1, false, {1, 2, 3});
    store.AddParameter("mode", &mode, std::string("low"), false, {"low", "high"});

    // The two codes tell the reasons apart: "4" is an int but not in the list, so E_FAIL, while ""
    // and "3x" are no ints at all, so E_INVALIDARG. "LOW" is refused because text is compared
    // case-sensitively.
    const struct {
        const char* name;
        const char* value;
        HRESULT expected;
    } cases[] = {
        {"level", "2", S_OK},       {"level", "4", E_FAIL},  {"level", "", E_INVALIDARG},
        {"level", "3x", E_INVALIDARG}, {"level", "3", S_OK},  {"mode", "LOW", E_FAIL},
        {"mode", "high", S_OK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.SetParameter(c.name, c.value), c.expected) << c.name << '=' << c.value;
    // The last accepted texts, "3" and "high", are what remains; the refused ones between them
    // changed nothing.
    EXPECT_EQ(value, 3);
    EXPECT_EQ(mode, "high");
}

TEST(SettingsStore, ReadOnlyParameter)
{
    SettingsStore store;
    int value = 0;
    // The default is written all the same, since registering stores it directly and read-only
    // binds only later sets.
    store.AddParameter("version", &value, 3, true);
    // Refused although 3 is the current value: the read-only flag is tested before the value is
    // looked at.
    EXPECT_EQ(store.SetParameter("version", "3"), E_FAIL);
    EXPECT_EQ(store.SetParameter("version", "4"), E_FAIL);
    EXPECT_EQ(Read(store, "version").text, "3");
    EXPECT_FALSE(store.RevertParameter("version"));
}

TEST(SettingsStore, SetAndRevert)
{
    SettingsStore store;
    int value = 0;
    store.AddParameter("v", &value, 1, false, {1, 5, 7});
    // Writing the default does not count as a change, so there is nothing to go back to yet.
    EXPECT_FALSE(store.RevertParameter("v"));
    EXPECT_EQ(store.SetParameter("v", "5"), S_OK);
    EXPECT_EQ(store.SetParameter("v", "7"), S_OK);
    EXPECT_EQ(store.SetParameter("v", "6"), E_FAIL) << "a refused set keeps the previous value";
    // Setting 5 recorded 1, setting 7 recorded 5, and the refused 6 recorded nothing, so this
    // writes 5. Only one step is kept: the second revert gives 5 again and never gets back to 1.
    EXPECT_TRUE(store.RevertParameter("v"));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(store.RevertParameter("v"));
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(store.RevertParameter("w"));
}

TEST(SettingsStore, SecondRegistrationWithTheSameType)
{
    SettingsStore store;
    int first = 0;
    int second = 0;
    store.AddParameter("x", &first, 1, false, {1, 2});
    // The first binding wins as a whole: the pointer, the default, the read-only flag and the
    // empty list of this call are all dropped. That is why "2" can still be set below and "3"
    // cannot.
    store.AddParameter("x", &second, 9, true, {});
    EXPECT_EQ(second, 0) << "the second default is not written";
    EXPECT_EQ(store.SetParameter("x", "2"), S_OK);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(store.SetParameter("x", "3"), E_FAIL) << "the first list still holds";
}

TEST(SettingsStore, NameRegisteredUnderTwoTypes)
{
    SettingsStore store;
    int asInt = 0;
    double asDouble = 0;
    store.AddParameter("x", &asInt, 5);
    // From here the name answers as a double, for reading, setting and reverting alike, while the
    // int binding stays in its own table.
    store.AddParameter("x", &asDouble, 1.5);

    EXPECT_EQ(Read(store, "x").text, "1.50");
    EXPECT_EQ(store.SetParameter("x", "2.25"), S_OK);
    EXPECT_EQ(asDouble, 2.25);
    EXPECT_EQ(asInt, 5);
    EXPECT_TRUE(store.RevertParameter("x"));
    EXPECT_EQ(asDouble, 1.5);

    // Both bindings are listed, the int first because its group comes before the doubles.
    EXPECT_EQ(Listing(store), "Parameter name: x Value: 5\r\n"
                              "Parameter name: x Value: 1.50\r\n");
}

TEST(SettingsStore, ListingOrderAndForm)
{
    SettingsStore store;
    int b = 0;
    int a = 0;
    int upper = 0;
    double c = 0;
    std::string d;
    bool e = false;
    unsigned int f = 0;
    // Registered out of order on purpose: within a group the names sort by byte value, which puts
    // "Z" (0x5A) before "a" (0x61) and "b".
    store.AddParameter("b", &b, 2);
    store.AddParameter("a", &a, -1);
    store.AddParameter("Z", &upper, 0, true);
    store.AddParameter("c", &c, 3.14159);
    store.AddParameter("d", &d, std::string("text value"));
    store.AddParameter("e", &e, true);
    store.AddParameter("f", &f, 7u);

    // The groups follow as int, unsigned, text, bool and double, so "f" stands before "d" and "c"
    // comes last. The read-only "Z" is listed like the others.
    EXPECT_EQ(Listing(store), "Parameter name: Z Value: 0\r\n"
                              "Parameter name: a Value: -1\r\n"
                              "Parameter name: b Value: 2\r\n"
                              "Parameter name: f Value: 7\r\n"
                              "Parameter name: d Value: text value\r\n"
                              "Parameter name: e Value: true\r\n"
                              "Parameter name: c Value: 3.14159\r\n");
    // The listing is built afresh from the variables on each call, so a direct write shows in the
    // next one.
    e = false;
    EXPECT_NE(Listing(store).find("Parameter name: e Value: false\r\n"), std::string::npos);
}

TEST(SettingsStore, ListingNeedsRoomForTheTerminator)
{
    SettingsStore store;
    int value = 0;
    store.AddParameter("a", &value, 1);
    // 28 characters, so a size of 28 is refused and 29 is the smallest that works.
    const std::string line = "Parameter name: a Value: 1\r\n";
    std::string buffer(64, kUntouched);
    EXPECT_EQ(store.GetParameterSettings(&buffer[0], static_cast<unsigned int>(line.size())),
              E_FAIL);
    EXPECT_EQ(buffer, std::string(64, kUntouched));
    EXPECT_EQ(store.GetParameterSettings(&buffer[0], static_cast<unsigned int>(line.size() + 1)),
              S_OK);
    // The appended zero byte makes the comparison cover the terminator as well.
    EXPECT_EQ(buffer.substr(0, line.size() + 1), line + '\0');
}

TEST(SettingsStore, RegistrationAfterUseIsVisibleAtOnce)
{
    SettingsStore store;
    // A failed lookup must leave no trace of the name, or the registration below could be affected
    // by it.
    EXPECT_EQ(Read(store, "late").result, E_FAIL);
    bool late = false;
    store.AddParameter("late", &late, true);
    EXPECT_EQ(Read(store, "late").text, "1");
}

TEST(SettingsStore, NullArgumentsAreRefused)
{
    SettingsStore store;
    int value = 0;
    store.AddParameter("v", &value, 1);
    char buffer[16];
    unsigned int length = 0;
    EXPECT_EQ(store.GetParameter(nullptr, sizeof buffer, buffer, &length), E_POINTER);
    EXPECT_EQ(store.GetParameter("v", sizeof buffer, nullptr, &length), E_POINTER);
    EXPECT_EQ(store.GetParameter("v", sizeof buffer, buffer, nullptr), E_POINTER);
    EXPECT_EQ(store.SetParameter(nullptr, "1"), E_POINTER);
    EXPECT_EQ(store.SetParameter("v", nullptr), E_POINTER);
    EXPECT_EQ(store.GetParameterSettings(nullptr, 16), E_POINTER);
    EXPECT_FALSE(store.RevertParameter(nullptr));
    // A null name registers nothing and writes no default, so `value` keeps the 1 it was given
    // above.
    store.AddParameter(nullptr, &value, 2);
    store.AddParameter("w", static_cast<int*>(nullptr), 2);
    EXPECT_EQ(value, 1);
    // The null variable kept "w" from being registered at all, so reading it fails like any
    // unknown name instead of following a null pointer.
    EXPECT_EQ(Read(store, "w").result, E_FAIL);
}

TEST(SettingsStore, InterfaceIdentity)
{
    // The id is reachable both as the constant and through __uuidof; the two have to agree, or
    // callers using one would ask for a different interface than callers using the other.
    const GUID expected = {0x388eef20, 0x40cc, 0x4752,
                           {0xa0, 0xff, 0x66, 0xaa, 0x5c, 0x4a, 0xf8, 0xfa}};
    EXPECT_TRUE(IsEqualGUID(IID_ISettingsInterface, expected));
    EXPECT_TRUE(IsEqualGUID(__uuidof(ISettingsInterface), expected));
}

} // namespace
