/*
 * Checks CFileFind against a real temporary folder, once with entries to list and once with a
 * pattern that matches nothing.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TempFolder.h"
#include "afxwin.h"

TEST(CFileFind, VisitsEveryEntryWithTheLastCallReturningZero)
{
    TempFolder folder;
    TempFolder::Write(folder / L"a.txt", "");
    TempFolder::Write(folder / L"b.mp3", "");
    CreateDirectoryW((folder / L"sub").c_str(), nullptr);

    CFileFind find;
    ASSERT_TRUE(find.FindFile((folder.Path() + L"*.*").c_str()));
    std::set<std::wstring> names, folders;
    std::wstring pathOfA;
    BOOL more = TRUE;
    while (more) {
        // Zero comes together with the last entry, not after it, so the result is kept and the
        // body still handles that entry before the loop ends.
        more = find.FindNextFile();
        if (find.IsDots())
            continue;
        names.insert(find.GetFileName().str());
        if (find.IsDirectory())
            folders.insert(find.GetFileName().str());
        if (find.GetFileName() == L"a.txt")
            pathOfA = find.GetFilePath().str();
    }
    find.Close();
    EXPECT_EQ(names, (std::set<std::wstring>{L"a.txt", L"b.mp3", L"sub"}));
    EXPECT_EQ(folders, (std::set<std::wstring>{L"sub"}));
    EXPECT_EQ(pathOfA, folder.Path() + L"a.txt");
}

TEST(CFileFind, NothingFound)
{
    TempFolder folder;
    CFileFind find;
    EXPECT_FALSE(find.FindFile((folder.Path() + L"*.none").c_str()));
    // After a failed search, stepping on must fail too, and the file name must stay empty.
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_TRUE(find.GetFileName().IsEmpty());
}
