/*
 * Checks a temporary folder class against the real file system: each object makes its own folder
 * and removes it, contents included, when its scope ends. The tests therefore copy the path out of
 * an inner scope and look at it afterwards. Failure to make a folder is provoked by pointing the
 * process's temp variables at a missing place, and a Linux link made through a shell command
 * checks that removal does not follow links.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "LinuxCommand.h"
#include "TempFolder.h"

namespace {

// Sets an environment variable of this process for one scope.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const std::wstring& value) : m_name(name)
    {
        wchar_t old[32768];
        const DWORD length = GetEnvironmentVariableW(name, old, 32768);
        // For a value that does not fit, the call returns the size needed, so the upper bound
        // makes sure the buffer was really filled.
        m_had = length > 0 && length < 32768;
        if (m_had)
            m_old = old;
        SetEnvironmentVariableW(name, value.c_str());
    }
    // Passing null removes the variable, which undoes the constructor when there was no earlier
    // value.
    ~ScopedVariable() { SetEnvironmentVariableW(m_name.c_str(), m_had ? m_old.c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::wstring m_name;
    std::wstring m_old;
    bool m_had = false;
};

DWORD AttributesOf(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str());
}

} // namespace

TEST(TempFolder, FreshFolderRemovedWithEverythingInIt)
{
    std::wstring path;
    {
        // Two folders exist at once, so equal names would show as a clash.
        TempFolder folder;
        TempFolder other;
        path = folder.Path();
        EXPECT_NE(path, other.Path());
        ASSERT_NE(AttributesOf(path), INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(AttributesOf(path) & FILE_ATTRIBUTE_DIRECTORY);
        EXPECT_EQ(path.back(), L'\\');
        EXPECT_TRUE(folder.Names().empty());

        ASSERT_TRUE(CreateDirectoryW((folder / L"sub").c_str(), nullptr));
        TempFolder::Write(folder / L"sub\\locked.txt", "x");
        // Windows refuses to delete a read-only file, so removal has to deal with the attribute,
        // here one level down.
        SetFileAttributesW((folder / L"sub\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);
        TempFolder::Write(folder / L"top.txt", "y");
        EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"sub", L"top.txt"}));
    }
    EXPECT_EQ(AttributesOf(path), INVALID_FILE_ATTRIBUTES);
}

// A test must not go on in a folder it does not have.
TEST(TempFolder, FolderThatCannotBeMadeStopsTheTest)
{
    TempFolder base;
    const std::wstring missing = base / L"missing\\deeper\\";
    // Both variables are set because the system's temp path lookup tries TMP first and then TEMP.
    ScopedVariable tmp(L"TMP", missing);
    ScopedVariable temp(L"TEMP", missing);
    try {
        TempFolder folder;
        ADD_FAILURE() << "made a folder under a missing one";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("LarkTest_"), std::string::npos) << error.what();
    }
    // The missing parents must not be created along the way either.
    EXPECT_TRUE(base.Names().empty());
}

// A link in the folder goes; the folder it points to and its files stay.
TEST(TempFolder, RemovesALinkNotWhatItPointsTo)
{
    TempFolder keeper;
    TempFolder::Write(keeper / L"kept.txt", "kept");
    std::wstring path;
    {
        TempFolder folder;
        path = folder.Path();
        std::string output;
        ASSERT_EQ(RunLinuxCommand(folder.Path(), "ln -s " + ShellQuote(UnixPath(keeper.Path())) + " link", &output), 0)
            << output;
        // Confirms that the link is visible as a reparse point, the mark that sets it apart from
        // an ordinary folder.
        ASSERT_TRUE(AttributesOf(folder / L"link") & FILE_ATTRIBUTE_REPARSE_POINT);
    }
    EXPECT_EQ(TempFolder::Contents(keeper / L"kept.txt"), "kept");
    // Wine cannot remove a Linux link to a folder; the folder holding it then stays.
    if (AttributesOf(path) != INVALID_FILE_ATTRIBUTES)
        RunLinuxCommand(keeper.Path(), "rm -rf " + ShellQuote(UnixPath(path)), nullptr);
}
