#include <gtest/gtest.h>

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
    EXPECT_EQ(s.GetLength(), 5002);
}

TEST(CString, SlicesAndSearches)
{
    const CString s(L"C:\\music\\song.mp3");
    EXPECT_EQ(s.ReverseFind(L'\\'), 8);
    EXPECT_STREQ(s.Left(8), L"C:\\music");
    EXPECT_STREQ(s.Mid(9), L"song.mp3");
    EXPECT_STREQ(s.Right(4), L".mp3");
    EXPECT_STREQ(s.Left(100), s);
    EXPECT_STREQ(s.Mid(100), L"");
    EXPECT_EQ(s.Find(L"song"), 9);
    EXPECT_EQ(s.Find(L'z'), -1);
}

TEST(CString, AnsiTextUsesTheCodePage)
{
    EXPECT_STREQ(CString("plain"), L"plain");
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
}

TEST(CString, BufferAccess)
{
    CString s;
    wchar_t* buffer = s.GetBuffer(10);
    wcscpy(buffer, L"abc");
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_TRUE(s == L"abc");
    EXPECT_TRUE(CString(L"a") < CString(L"ab"));
    EXPECT_TRUE(CString(L"B") < CString(L"a"));
}

TEST(CString, LoadStringReadsTheResourceModulesStrings)
{
    CString text(L"unchanged");
    EXPECT_FALSE(text.LoadString(4321));
    EXPECT_EQ(text, L"unchanged");
    EXPECT_TRUE(text.LoadString(IDS_TEST_ABOUT));
    EXPECT_EQ(text, L"About Larkdeck...");
}
