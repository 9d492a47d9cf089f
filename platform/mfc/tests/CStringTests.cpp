/*
 * These tests fix the behaviour of a wide string class that code written for MFC can use
 * unchanged. They cover formatting, slicing, searching, direct buffer access, resource strings and
 * ownership of the text. Two constraints run through them: the object is exactly one pointer to
 * null-terminated text, which lets it pass through a variadic call as a string, and a source that
 * lies inside the string's own buffer must be read before that buffer is replaced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "WindowTestIds.h"
#include "afxstr.h"

TEST(CString, FormatFollowsTheWideRuntimeRules)
{
    CString s;
    s.Format(L"Error creating file %s (%lu)", L"C:\\out\\a.mp3", 42UL);
    EXPECT_STREQ(s, L"Error creating file C:\\out\\a.mp3 (42)");
    s.AppendFormat(L"-%d", 7);
    EXPECT_STREQ(s, L"Error creating file C:\\out\\a.mp3 (42)-7");
}

TEST(CString, FormatLongerThanAnyFixedBuffer)
{
    const std::wstring longText(5000, L'x');
    CString s;
    s.Format(L"[%s]", longText.c_str());
    // 5000 characters and the two brackets.
    EXPECT_EQ(s.GetLength(), 5002);
}

TEST(CString, SlicesAndSearches)
{
    const CString s(L"C:\\music\\song.mp3");
    // The last backslash has index 8, so Left(8) stops just before it and Mid(9) starts just after
    // it.
    EXPECT_EQ(s.ReverseFind(L'\\'), 8);
    EXPECT_STREQ(s.Left(8), L"C:\\music");
    EXPECT_STREQ(s.Mid(9), L"song.mp3");
    EXPECT_STREQ(s.Right(4), L".mp3");
    // A count beyond the 17 characters is cut to the whole text, and a start beyond them gives an
    // empty string.
    EXPECT_STREQ(s.Left(100), s);
    EXPECT_STREQ(s.Mid(100), L"");
    EXPECT_EQ(s.Find(L"song"), 9);
    EXPECT_EQ(s.Find(L'z'), -1);
}

TEST(CString, AnsiTextUsesTheCodePage)
{
    EXPECT_STREQ(CString("plain"), L"plain");
    // The cast selects the narrow constructor; a null pointer counts as empty text.
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
}

TEST(CString, BufferAccess)
{
    CString s;
    wchar_t* buffer = s.GetBuffer(10);
    wcscpy(buffer, L"abc");
    // Without a length, the new length is found from the null that wcscpy wrote, here 3.
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_TRUE(s == L"abc");
    EXPECT_TRUE(CString(L"a") < CString(L"ab"));
    // Comparison goes by character code: B is 0x42 and a is 0x61, so upper case sorts first.
    EXPECT_TRUE(CString(L"B") < CString(L"a"));
}

TEST(CString, LoadStringReadsTheResourceModulesStrings)
{
    CString text(L"unchanged");
    // A failed load returns FALSE and must leave the old text in place.
    EXPECT_FALSE(text.LoadString(4321));
    EXPECT_EQ(text, L"unchanged");
    EXPECT_TRUE(text.LoadString(IDS_TEST_ABOUT));
    EXPECT_EQ(text, L"About Larkdeck...");
}

// Code written for MFC reads a CString's bytes as the address of its text.
TEST(CString, IsOnePointerToItsText)
{
    static_assert(sizeof(CString) == sizeof(const wchar_t*), "a CString is one pointer");
    // Grows by 2 characters a hundred times, 1 + 200 = 201, so the samples include a string whose
    // buffer had to be enlarged.
    CString grown(L"a");
    for (int i = 0; i < 100; ++i)
        grown += L"bc";
    const CString samples[] = {CString(), CString(L""), CString(L"abc"), CString(grown), CString(L'x', 3)};
    for (const CString& s : samples) {
        // Reads the object's own bytes as a pointer, just as a variadic callee does when it takes
        // the argument for %s.
        const wchar_t* bytes = *reinterpret_cast<const wchar_t* const*>(&s);
        EXPECT_EQ(bytes, s.GetString());
        EXPECT_EQ(wcslen(bytes), static_cast<size_t>(s.GetLength()));
    }
    EXPECT_EQ(grown.GetLength(), 201);
}

TEST(CString, FormatTakesCStringArgumentsAsTheirText)
{
    const CString path(L"C:\\out\\a.mp3");
    const CString empty;
    CString s;
    s.Format(L"%s", path);
    EXPECT_STREQ(s, L"C:\\out\\a.mp3");
    // The empty string must also point to a terminated text, or the first %s would read through a
    // bad pointer.
    s.Format(L"[%s|%s|%s|%d]", empty, path, L"plain", 7);
    EXPECT_STREQ(s, L"[|C:\\out\\a.mp3|plain|7]");
    s.AppendFormat(L" %s", CString(L"more"));
    EXPECT_STREQ(s, L"[|C:\\out\\a.mp3|plain|7] more");
    // The string's own text as an argument: formatted before it is replaced.
    s = L"ab";
    s.Format(L"%s-%s", s, s);
    EXPECT_STREQ(s, L"ab-ab");
}

enum class Level { Low, High };
struct Plain {
    int value;
};

// Format's `...` carries scalars and CStrings; the compiler refuses the rest (a program that
// formats a std::wstring is built by the tests and must fail with the reason).
TEST(CString, FormatTakesScalarsPointersAndCStringsOnly)
{
    static_assert(CString::IsFormatArgument<int>);
    static_assert(CString::IsFormatArgument<unsigned long long>);
    static_assert(CString::IsFormatArgument<double>);
    static_assert(CString::IsFormatArgument<Level>);
    static_assert(CString::IsFormatArgument<const wchar_t*>);
    // An array decays to a pointer when passed through the ellipsis.
    static_assert(CString::IsFormatArgument<wchar_t[6]>);
    static_assert(CString::IsFormatArgument<std::nullptr_t>);
    static_assert(CString::IsFormatArgument<void*>);
    static_assert(CString::IsFormatArgument<CString>);
    static_assert(CString::IsFormatArgument<const CString>);
    static_assert(!CString::IsFormatArgument<std::wstring>);
    static_assert(!CString::IsFormatArgument<std::string>);
    static_assert(!CString::IsFormatArgument<std::wstring_view>);
    // Even a struct holding a single int is refused.
    static_assert(!CString::IsFormatArgument<Plain>);
    CString s;
    s.Format(L"%d %s %u", static_cast<int>(Level::High), L"text", 5u);
    EXPECT_STREQ(s, L"1 text 5");
}

// The length given back is cut to the room GetBuffer gave; -1 reads up to the first null.
TEST(CString, ReleaseBufferTakesALengthUpToTheRoom)
{
    // One round trip: start with before, ask for room characters, write, release with a length,
    // and compare with after. For example, room 3 with a released length of 7 gives 3 characters.
    struct Case {
        const wchar_t* before;
        int room;
        const wchar_t* written; // from the buffer's start, with its null
        int released;
        const wchar_t* after;
    };
    const Case cases[] = {
        {L"", 3, L"xyz", 7, L"xyz"},
        {L"", 3, L"xyz", 3, L"xyz"},
        {L"", 3, L"xy", 2, L"xy"},
        {L"", 3, L"xy", -1, L"xy"},
        {L"ab", 5, L"hello", 100, L"hello"},
        {L"ab", 5, L"hello", INT_MAX, L"hello"},
        {L"abcdef", 3, L"abc", 0, L""},
    };
    for (const Case& c : cases) {
        CString s(c.before);
        wchar_t* buffer = s.GetBuffer(c.room);
        const size_t written = wcslen(c.written);
        std::copy(c.written, c.written + written, buffer);
        // A text that fills the room gets no null from the caller, so ReleaseBuffer has to end it:
        // xyz in a room of 3 skips this write.
        if (written < static_cast<size_t>(c.room))
            buffer[written] = L'\0';
        s.ReleaseBuffer(c.released);
        EXPECT_EQ(s.GetLength(), static_cast<int>(wcslen(c.after))) << c.before << " " << c.released;
        EXPECT_STREQ(s, c.after) << c.before << " " << c.released;
    }
}

TEST(CString, CopiesOwnTheirTextAndAliasedSourcesStayValid)
{
    CString original(L"song");
    CString copy(original);
    copy.SetAt(0, L'S');
    EXPECT_STREQ(original, L"song");
    EXPECT_STREQ(copy, L"Song");

    CString moved(std::move(copy));
    EXPECT_STREQ(moved, L"Song");
    // A string that was moved from must still accept a new value.
    copy = L"reused";
    EXPECT_STREQ(copy, L"reused");

    // Each pass appends the string to itself and doubles it: 2 characters become 128 after six
    // passes. The l stands at even indexes, the last at 126.
    CString twice(L"la");
    for (int i = 0; i < 6; ++i)
        twice += twice;
    EXPECT_EQ(twice.GetLength(), 128);
    EXPECT_EQ(twice.Find(L"lal"), 0);
    EXPECT_EQ(twice.ReverseFind(L'l'), 126);

    CString tail(L"C:\\music\\song.mp3");
    // The source points into the buffer being overwritten, so it must be copied before that buffer
    // is changed or freed.
    tail = tail.GetString() + 9;
    EXPECT_STREQ(tail, L"song.mp3");

    CString copied;
    copied = tail;
    tail.Empty();
    EXPECT_TRUE(tail.IsEmpty());
    EXPECT_STREQ(copied, L"song.mp3");
    // Index 0 equals the length of an empty string and is already out of range.
    EXPECT_THROW(tail.GetAt(0), std::out_of_range);
}
