#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <string>

#include "afxwin.h"

namespace {

// A fresh folder under the temp folder, removed with its files afterwards.
class TempFolder {
public:
    TempFolder()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_path = std::wstring(temp) + L"cfilefind-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(GetTickCount()) + L"\\";
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~TempFolder()
    {
        for (const auto& name : m_files)
            DeleteFileW((m_path + name).c_str());
        for (const auto& name : m_folders)
            RemoveDirectoryW((m_path + name).c_str());
        RemoveDirectoryW(m_path.c_str());
    }
    void File(const std::wstring& name)
    {
        HANDLE h = CreateFileW((m_path + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(h);
        m_files.push_back(name);
    }
    void Folder(const std::wstring& name)
    {
        CreateDirectoryW((m_path + name).c_str(), nullptr);
        m_folders.push_back(name);
    }
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
    std::vector<std::wstring> m_files, m_folders;
};

} // namespace

TEST(CFileFind, VisitsEveryEntryWithTheLastCallReturningZero)
{
    TempFolder folder;
    folder.File(L"a.txt");
    folder.File(L"b.mp3");
    folder.Folder(L"sub");

    CFileFind find;
    ASSERT_TRUE(find.FindFile((folder.Path() + L"*.*").c_str()));
    std::set<std::wstring> names, folders;
    std::wstring pathOfA;
    BOOL more = TRUE;
    while (more) {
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
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_TRUE(find.GetFileName().IsEmpty());
}
