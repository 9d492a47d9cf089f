/*
 * Exercises the text helpers of CUtil: GUID and number text, hashing, conversion between wide and
 * multibyte text, splitting, narrow formatting and command line parsing. Buffers are often filled
 * with x beforehand, so that an x still standing behind the result shows where writing stopped.
 * Larger sets of inputs are tables fed to parameterized tests, one row per run. Lists made by
 * Split or parseCmdLine belong to the caller and go back through ClearMemForSplit, usually by way
 * of Take. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <objbase.h>

#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "Util.h"

using nsPlimsk::CUtil;

namespace {

// Copies the strings before freeing the list, since its pointers are dead afterwards. The list is
// taken by reference so that the caller can see ClearMemForSplit set it to null.
std::vector<std::wstring> Take(wchar_t**& list, int count)
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(list[i]);
    CUtil::ClearMemForSplit(list, count);
    return texts;
}

// Empty text needs its own check: find_first_not_of finds nothing in it either and would let it
// pass as digits.
bool AllDigits(const std::wstring& text)
{
    return !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring::npos;
}

} // namespace

TEST(GenericRandomGUID, WholeTextWithALowerCaseThirdGroup)
{
    // The text has 38 characters, two braces around 36, and the NUL takes the 39th place. The
    // count passed is 38, so it leaves out the NUL.
    wchar_t first[39], second[39];
    CUtil::GenericRandomGUID(first, 38);
    CUtil::GenericRandomGUID(second, 38);
    const std::wstring text = first;
    ASSERT_EQ(text.size(), 38u);
    EXPECT_EQ(text.front(), L'{');
    EXPECT_EQ(text.back(), L'}');
    // Indexes 0 and 37 are the braces. Groups of 8, 4, 4, 4 and 12 digits put the dashes at 9, 14,
    // 19 and 24.
    for (size_t i = 1; i < 37; ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            EXPECT_EQ(text[i], L'-') << i;
            continue;
        }
        // Indexes 15 to 18 must be lower case hex digits and the other groups upper case; code
        // that compares such texts by case depends on this mix.
        const bool thirdGroup = i >= 15 && i < 19;
        EXPECT_NE(wcschr(thirdGroup ? L"0123456789abcdef" : L"0123456789ABCDEF", text[i]), nullptr) << text;
    }
    EXPECT_STRNE(first, second);
}

TEST(GenericRandomGUID, CountLimitsTheText)
{
    wchar_t out[60];
    wmemset(out, L'x', 60);
    // Ten characters are the brace, eight digits and the first dash; the NUL follows at index 10,
    // outside the count.
    CUtil::GenericRandomGUID(out, 10);
    EXPECT_EQ(wcslen(out), 10u);
    EXPECT_EQ(out[0], L'{');
    EXPECT_EQ(out[9], L'-');

    wmemset(out, L'x', 60);
    // A count above 38 adds no padding: the NUL lands at index 38 and index 39 keeps its x.
    CUtil::GenericRandomGUID(out, 50);
    EXPECT_EQ(wcslen(out), 38u);
    EXPECT_EQ(out[39], L'x');

    wmemset(out, L'x', 60);
    // A count of zero or less leaves the buffer untouched, without even a NUL; the null buffer
    // only has to be survived.
    CUtil::GenericRandomGUID(out, 0);
    CUtil::GenericRandomGUID(out, -3);
    CUtil::GenericRandomGUID(nullptr, 38);
    EXPECT_EQ(out[0], L'x');
}

TEST(GenericRandomGUID, LeavesTheCallersApartmentAsItWas)
{
    // COM apartments belong to a thread, so a new thread gives a known start, whatever the test
    // runner's own thread has entered.
    std::thread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        wchar_t out[39];
        CUtil::GenericRandomGUID(out, 38);
        EXPECT_EQ(wcslen(out), 38u);
        // Still in the multithreaded apartment: entering again only counts.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        // Both CoInitializeEx calls succeeded, S_FALSE included, and each needs its own
        // CoUninitialize.
        CoUninitialize();
        CoUninitialize();
    }).join();
}

TEST(GetRandomNum, NumberTextWithinItsRange)
{
    struct Case {
        int digits;
        // The digit count the function is expected to work with after limiting the request to 1 to
        // 20: -5 becomes 1 and 25 becomes 20.
        int effective;
    };
    for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{6, 6}, Case{18, 18}, Case{20, 20}, Case{25, 20}}) {
        wchar_t out[40];
        CUtil::GetRandomNum(out, 40, c.digits);
        const std::wstring text = out;
        EXPECT_TRUE(AllDigits(text)) << text;
        EXPECT_GE(text.size(), 1u);
        // One character more than the digit count is allowed, because the number can pass the
        // power of ten: with one digit it may reach 11.
        EXPECT_LE(text.size(), static_cast<size_t>(c.effective) + 1) << text;
        // The value is compared only for one digit; 18 or 20 digits would not fit the int that
        // _wtoi returns.
        if (c.effective == 1) {
            const int value = _wtoi(out);
            EXPECT_GE(value, 1);
            EXPECT_LE(value, 11);
        }
    }
}

TEST(GetRandomNum, NeverWritesBeyondCount)
{
    for (int digits = 1; digits <= 20; ++digits) {
        wchar_t out[24];
        wmemset(out, L'x', 24);
        // The count here includes the NUL, so digits + 1 leaves room for exactly the digits. A
        // number that comes out one longer, such as 11 for one digit, has to be cut.
        CUtil::GetRandomNum(out, digits + 1, digits);
        EXPECT_LE(wcslen(out), static_cast<size_t>(digits));
        EXPECT_EQ(out[digits + 1], L'x');
    }
}

TEST(GetRandomNum, CountNotAboveDigitsWritesNothing)
{
    // A count equal to the digits has no place for the NUL, and the call must then write nothing
    // at all rather than a shortened number.
    wchar_t out[4] = L"xyz";
    CUtil::GetRandomNum(out, 1, 1);
    CUtil::GetRandomNum(out, 3, 3);
    CUtil::GetRandomNum(nullptr, 10, 3);
    EXPECT_STREQ(out, L"xyz");
}

TEST(GetRandomNum, SameSecondSameNumber)
{
    // Equal results are only promised within one second, so a pair of calls that straddles a tick
    // is thrown away and tried again, up to five times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        wchar_t first[16], second[16];
        const time_t before = time(nullptr);
        CUtil::GetRandomNum(first, 16, 9);
        CUtil::GetRandomNum(second, 16, 9);
        if (time(nullptr) != before)
            continue; // the second changed between the calls
        EXPECT_STREQ(first, second);
        return;
    }
    FAIL() << "no two calls within one second";
}

TEST(GetHash, MultipliesBy131WithSignedBytes)
{
    struct Case {
        const char* text;
        unsigned int seed;
        unsigned int hash;
    };
    // Each step is hash * 131 + byte, and the result keeps the low 31 bits. For "abc": 97, then 97
    // * 131 + 98 = 12805, then 12805 * 131 + 99 = 1677554. The seed is the starting hash: 5 * 131
    // + 97 = 752. Byte FF counts as -1, giving 7FFFFFFF. Null text gives 0 whatever the seed. The
    // literal "\xFF" "a" is split because a is a hex digit and would join the escape.
    for (const Case c : {Case{"", 0, 0}, Case{"", 0x80000005u, 5}, Case{"abc", 0, 1677554}, Case{"a", 5, 752},
                         Case{"\xFF", 0, 0x7FFFFFFFu}, Case{"\xFF" "a", 0, 0x7FFFFFDEu}, Case{nullptr, 7, 0}}) {
        EXPECT_EQ(CUtil::GetHash(c.text, c.seed), c.hash) << (c.text ? c.text : "(null)");
    }
}

TEST(WToMBytes, QueryConvertAndCut)
{
    unsigned char out[16];
    // An out size of 0 only asks for the bytes needed, NUL included: 3 + 1 here, and 2 * 2 + 1 for
    // two double-byte characters.
    EXPECT_EQ(CUtil::WToMBytes(L"abc", out, 0, CP_ACP), 4);
    EXPECT_EQ(CUtil::WToMBytes(L"中文", out, 0, 936), 5);

    memset(out, 'x', sizeof(out));
    EXPECT_EQ(CUtil::WToMBytes(L"中文", out, 16, 936), 5);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "\xD6\xD0\xCE\xC4");

    // Three bytes hold one double-byte character, never half of the second.
    memset(out, 'x', sizeof(out));
    // A cut conversion returns the out size, not the bytes used: the character and its NUL take
    // three bytes, yet the result is 4 and the byte left over is zero.
    EXPECT_EQ(CUtil::WToMBytes(L"中文a", out, 4, 936), 4);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "\xD6\xD0");
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 'x');

    memset(out, 'x', sizeof(out));
    EXPECT_EQ(CUtil::WToMBytes(L"abcdef", out, 3, CP_ACP), 3);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "ab");
    EXPECT_EQ(out[3], 'x');
}

struct WideToMultiCase {
    const wchar_t* text;
    unsigned int codePage;
    // In bytes, with the NUL counted.
    int outSize;
    int result;
    const char* expected; // what out holds, up to its NUL
};

// Adds nothing to the gtest base; it only ties the table's row type to the test.
class WToMBytesCut : public ::testing::TestWithParam<WideToMultiCase> {};

// A text cut to the out size keeps every whole character that fits; a lone surrogate is a
// character of its own, replaced as the code page replaces it.
TEST_P(WToMBytesCut, KeepsWholeCharactersAndTheirReplacements)
{
    const WideToMultiCase& c = GetParam();
    unsigned char out[16];
    memset(out, 'x', sizeof(out));
    EXPECT_EQ(CUtil::WToMBytes(c.text, out, c.outSize, c.codePage), c.result);
    // strnlen stops at the out size, so a missing NUL shows up as a wrong text instead of a read
    // past the buffer.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), strnlen(reinterpret_cast<char*>(out), c.outSize)),
              c.expected);
    // The last byte counted in the result must be zero even when the text ends earlier, as with
    // "a" in five bytes.
    EXPECT_EQ(out[c.result - 1], 0);
    EXPECT_EQ(out[c.outSize], 'x');
}

// In UTF-8 the replacement takes three bytes, so "a" with it and the NUL needs 5. A whole
// surrogate pair takes four, so 6 bytes hold it and 5 drop it entirely. In code page 936 the
// replacement is a single question mark. Literals are split before b, which would otherwise be
// read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, WToMBytesCut,
    ::testing::Values(WideToMultiCase{L"a\xD800" L"b", 936, 3, 3, "a?"},
                      WideToMultiCase{L"a\xD800", 936, 3, 3, "a?"},
                      WideToMultiCase{L"a\xD800", CP_UTF8, 8, 5, "a\xEF\xBF\xBD"},
                      WideToMultiCase{L"\xD800\xD800" L"b", 936, 3, 3, "??"},
                      WideToMultiCase{L"a\xDC00" L"b", 936, 3, 3, "a?"},
                      WideToMultiCase{L"a\xD800" L"b", CP_UTF8, 5, 5, "a\xEF\xBF\xBD"},
                      // Half of a pair never stands for the character.
                      WideToMultiCase{L"a\xD83C\xDFA4", 936, 3, 3, "a"},
                      WideToMultiCase{L"a\xD83C\xDFA4", CP_UTF8, 5, 5, "a"},
                      WideToMultiCase{L"a\xD83C\xDFA4", CP_UTF8, 6, 6, "a\xF0\x9F\x8E\xA4"}));

TEST(WToMBytes, BadArguments)
{
    // The k must outlive each call. A null buffer or negative size gives -1, while an unknown code
    // page or null text gives 0.
    unsigned char out[4] = {'k', 0};
    EXPECT_EQ(CUtil::WToMBytes(L"abc", nullptr, 4, CP_ACP), -1);
    EXPECT_EQ(CUtil::WToMBytes(L"abc", out, -1, CP_ACP), -1);
    EXPECT_EQ(CUtil::WToMBytes(L"abc", out, 4, 12345), 0); // no such code page
    EXPECT_EQ(CUtil::WToMBytes(nullptr, out, 4, CP_ACP), 0);
    EXPECT_EQ(out[0], 'k');
}

TEST(MToWBytes, QueryConvertAndCut)
{
    const auto* chinese = reinterpret_cast<const unsigned char*>("\xD6\xD0\xCE\xC4");
    wchar_t out[16];
    // Sizes on this side count wchar_t, not bytes: two characters and the NUL make 3.
    EXPECT_EQ(CUtil::MToWBytes(chinese, out, 0, 936), 3);
    EXPECT_EQ(CUtil::MToWBytes(chinese, out, 16, 936), 3);
    EXPECT_STREQ(out, L"中文");

    wmemset(out, L'x', 16);
    EXPECT_EQ(CUtil::MToWBytes(chinese, out, 2, 936), 2);
    EXPECT_STREQ(out, L"中");
    EXPECT_EQ(out[2], L'x');

    // A surrogate pair is not cut in half.
    const auto* microphone = reinterpret_cast<const unsigned char*>("a\xF0\x9F\x8E\xA4");
    // The microphone is two wchar_t, so the text needs 1 + 2 + 1 = 4. A count of 3 would have room
    // for the first half only, and the pair is dropped whole.
    EXPECT_EQ(CUtil::MToWBytes(microphone, out, 0, CP_UTF8), 4);
    wmemset(out, L'x', 16);
    EXPECT_EQ(CUtil::MToWBytes(microphone, out, 3, CP_UTF8), 3);
    EXPECT_STREQ(out, L"a");
}

struct MultiToWideCase {
    const char* text;
    unsigned int codePage;
    // In wchar_t, with the NUL counted.
    int outCount;
    int result;
    const wchar_t* expected; // what out holds, up to its NUL
};

class MToWBytesEnds : public ::testing::TestWithParam<MultiToWideCase> {};

// Every conversion ends with a NUL within the out count, also when the text ends in the
// middle of a character.
TEST_P(MToWBytesEnds, WithANulWithinTheCount)
{
    const MultiToWideCase& c = GetParam();
    const auto* text = reinterpret_cast<const unsigned char*>(c.text);
    wchar_t out[20];
    wmemset(out, L'x', 20);
    EXPECT_EQ(CUtil::MToWBytes(text, out, c.outCount, c.codePage), c.result);
    // wcsnlen returns the count itself when it meets no NUL, which makes the next check fail
    // without reading further.
    const size_t length = wcsnlen(out, static_cast<size_t>(c.outCount));
    EXPECT_LT(length, static_cast<size_t>(c.outCount)) << "no NUL within the count";
    EXPECT_EQ(std::wstring(out, length), c.expected);
    EXPECT_EQ(out[c.outCount], L'x');
}

// E4 opens a three-byte character and F0 a four-byte one. What is there of an unfinished character
// becomes one U+FFFD, so "ab" with three bytes of four gives 2 + 1 + 1 = 4. With no room for the
// replacement, only the text before it stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, MToWBytesEnds,
    ::testing::Values(MultiToWideCase{"a\xE4", CP_UTF8, 16, 3, L"a\xFFFD"},
                      MultiToWideCase{"a\xE4", CP_UTF8, 3, 3, L"a\xFFFD"},
                      MultiToWideCase{"a\xE4", CP_UTF8, 2, 2, L"a"},
                      MultiToWideCase{"\xE4", CP_UTF8, 2, 2, L"\xFFFD"},
                      MultiToWideCase{"ab\xF0\x9F\x8E", CP_UTF8, 16, 4, L"ab\xFFFD"},
                      MultiToWideCase{"abc", CP_UTF8, 4, 4, L"abc"},
                      MultiToWideCase{"abc", CP_UTF8, 3, 3, L"ab"}));

TEST(MToWBytes, QueryCountsTheNulOfAnUnfinishedCharacter)
{
    const auto* text = reinterpret_cast<const unsigned char*>("a\xE4");
    wchar_t out[4];
    // The query must agree with the real conversion: a, U+FFFD and the NUL.
    EXPECT_EQ(CUtil::MToWBytes(text, out, 0, CP_UTF8), 3);
}

TEST(MToWBytes, BadArguments)
{
    wchar_t out[4] = L"k";
    const auto* text = reinterpret_cast<const unsigned char*>("abc");
    EXPECT_EQ(CUtil::MToWBytes(text, nullptr, 4, CP_ACP), -1);
    EXPECT_EQ(CUtil::MToWBytes(text, out, -2, CP_ACP), -1);
    EXPECT_EQ(CUtil::MToWBytes(text, out, 4, 12345), 0);
    EXPECT_STREQ(out, L"k");
}

struct SplitCase {
    const wchar_t* text;
    const wchar_t* delimiters;
    // The most tokens to return; text beyond them is dropped, not joined to the last token.
    int maxCount;
    std::vector<std::wstring> expected;
};

class SplitCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCases, TokensAsNewStrings)
{
    const SplitCase& c = GetParam();
    // Split takes writable pointers, so the row's literals are copied first; the comparison after
    // the call shows that the text came back unchanged.
    std::wstring text = c.text, delimiters = c.delimiters;
    wchar_t** list = nullptr;
    const int count = CUtil::Split(list, c.maxCount, &text[0], &delimiters[0]);
    EXPECT_EQ(text, c.text);
    // Stops here on a mismatch, because Take would index the list by this count.
    ASSERT_EQ(count, static_cast<int>(c.expected.size()));
    if (count == 0) {
        EXPECT_EQ(list, nullptr);
        return;
    }
    EXPECT_EQ(Take(list, count), c.expected);
    EXPECT_EQ(list, nullptr);
}

// Each delimiter character separates on its own, and runs of them give no empty tokens: "a,,b;c"
// yields a, b, c, or a, b when two are allowed. Blanks inside a token stay.
INSTANTIATE_TEST_SUITE_P(Examples, SplitCases, ::testing::Values(
    SplitCase{L"a,,b;c", L",;", 2, {L"a", L"b"}},
    SplitCase{L"a,,b;c", L",;", 5, {L"a", L"b", L"c"}},
    SplitCase{L";;take one;take two;", L";", 8, {L"take one", L"take two"}},
    SplitCase{L"whole", L",", 1, {L"whole"}},
    SplitCase{L",,;", L",;", 3, {}},
    SplitCase{L"", L",", 3, {}},
    SplitCase{L"a,b", L",", 0, {}}));

TEST(Split, RefusesAListInUseAndMissingTexts)
{
    wchar_t text[] = L"a,b";
    wchar_t delimiters[] = L",";
    // A list pointer that is not null counts as in use; overwriting it would lose the strings it
    // holds. Callers therefore have to start from null.
    wchar_t* entries[1] = {nullptr};
    wchar_t** inUse = entries;
    EXPECT_EQ(CUtil::Split(inUse, 4, text, delimiters), 0);
    EXPECT_EQ(inUse, entries);
    wchar_t** list = nullptr;
    EXPECT_EQ(CUtil::Split(list, 4, nullptr, delimiters), 0);
    EXPECT_EQ(CUtil::Split(list, 4, text, nullptr), 0);
    EXPECT_EQ(list, nullptr);
}

TEST(ClearMemForSplit, CountZeroOrNullListFreesNothing)
{
    wchar_t text[] = L"a b";
    wchar_t delimiters[] = L" ";
    wchar_t** list = nullptr;
    ASSERT_EQ(CUtil::Split(list, 2, text, delimiters), 2);
    wchar_t** kept = list;
    // With a count of zero or less the list stays allocated and the pointer keeps its value, so
    // the real release can still follow. The last call repeats the release on the pointer that is
    // now null.
    CUtil::ClearMemForSplit(list, 0);
    EXPECT_EQ(list, kept);
    CUtil::ClearMemForSplit(list, -1);
    EXPECT_EQ(list, kept);
    CUtil::ClearMemForSplit(list, 2);
    EXPECT_EQ(list, nullptr);
    CUtil::ClearMemForSplit(list, 2);
}

TEST(FormatStr, NarrowFormatIntoHalfTheWideBuffer)
{
    wchar_t out[260];
    EXPECT_EQ(CUtil::FormatStr(out, 260, "%d-%s", 42, "take"), 0);
    EXPECT_STREQ(out, L"42-take");
    // %s takes narrow bytes here, and they are widened by the system's ANSI code page, so this
    // check depends on the machine's setting.
    EXPECT_EQ(CUtil::FormatStr(out, 260, "%s", "\xD6\xD0\xCE\xC4"), 0); // ANSI code page 936
    EXPECT_STREQ(out, L"中文");

    wchar_t small[10];
    wmemset(small, L'x', 10);
    // Half of the count, less one for the NUL, is what fits: 10 / 2 - 1 = 4 characters. The cut
    // still returns 0, so the caller cannot tell it from the result.
    EXPECT_EQ(CUtil::FormatStr(small, 10, "%s", "abcdefgh"), 0);
    EXPECT_STREQ(small, L"abcd");
    EXPECT_EQ(small[9], L'\0');
}

TEST(FormatStr, TextLongerThanTheBufferIsCut)
{
    // Far longer than the buffer, yet the same rule holds: 8 / 2 - 1 = 3 characters and a return
    // of 0.
    const std::string longText(5000, 'a');
    wchar_t out[8];
    wmemset(out, L'x', 8);
    EXPECT_EQ(CUtil::FormatStr(out, 8, "%s", longText.c_str()), 0);
    EXPECT_STREQ(out, L"aaa");
    EXPECT_EQ(out[7], L'\0');
}

TEST(FormatStr, BadArguments)
{
    wchar_t out[4] = L"k";
    EXPECT_EQ(CUtil::FormatStr(nullptr, 10, "%d", 1), -1);
    EXPECT_EQ(CUtil::FormatStr(out, 0, "%d", 1), -1);
    EXPECT_STREQ(out, L"k");
}

struct CmdLineCase {
    const wchar_t* cmdLine;
    int maxCount;
    std::vector<std::wstring> expected;
};

// Only binds the row type to the test, like the other fixtures.
class ParseCmdLineCases : public ::testing::TestWithParam<CmdLineCase> {};

TEST_P(ParseCmdLineCases, DashSwitchesThenSlashSwitches)
{
    const CmdLineCase& c = GetParam();
    // parseCmdLine takes a writable pointer, so it gets a copy of the literal.
    std::wstring line = c.cmdLine;
    wchar_t** list = nullptr;
    const int count = CUtil::parseCmdLine(&line[0], list, c.maxCount);
    ASSERT_EQ(count, static_cast<int>(c.expected.size()));
    if (count == 0) {
        EXPECT_EQ(list, nullptr);
        return;
    }
    EXPECT_EQ(Take(list, count), c.expected);
}

// Dash switches come first and slash switches after them, whatever their order in the line: "/p
// one -d two /q" gives d two, p one, q. A switch starts at the line's start or after a blank, so
// C:/songs stays whole while a separate /songs becomes a switch. Text before the first switch,
// trailing blanks and a lone dash are dropped, and only one leading dash is removed.
INSTANTIATE_TEST_SUITE_P(Examples, ParseCmdLineCases, ::testing::Values(
    CmdLineCase{L"-x -y -z", 8, {L"x", L"y", L"z"}},
    CmdLineCase{L"Larkdeck.exe -a 1 -b 2 /c 3", 8, {L"a 1", L"b 2", L"c 3"}},
    CmdLineCase{L"/p one -d two /q", 8, {L"d two", L"p one", L"q"}},
    CmdLineCase{L"  -a   -  -b\t ", 8, {L"a", L"b"}},
    CmdLineCase{L"-x -y -z", 2, {L"x", L"y"}},
    CmdLineCase{L"-f C:/songs/a.mp3", 8, {L"f C:/songs/a.mp3"}},
    CmdLineCase{L"-f /songs/a.mp3", 8, {L"f", L"songs/a.mp3"}},
    CmdLineCase{L"-out=a-b.mp3 --verbose", 8, {L"out=a-b.mp3", L"-verbose"}},
    CmdLineCase{L"Larkdeck.exe", 8, {}},
    CmdLineCase{L"   ", 8, {}},
    CmdLineCase{L"", 8, {}},
    CmdLineCase{L"-x", 0, {}}));

TEST(ParseCmdLine, NullCommandLine)
{
    wchar_t** list = nullptr;
    EXPECT_EQ(CUtil::parseCmdLine(nullptr, list, 4), 0);
    EXPECT_EQ(list, nullptr);
}
