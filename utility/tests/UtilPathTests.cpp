/*
 * Tests a set of path and file helpers, from finding and cutting folder names through copying and
 * deleting to making names relative and resolving them again. Text functions run from tables, one
 * struct per row and one parameterised test per table; functions that touch the disk work in a
 * temporary folder. Some helpers write into their inputs, so rows are copied to writable buffers,
 * and outputs are pre-filled to expose what was or wasn't written. A seeded random round trip
 * closes the file, checking both relative-name functions against the system's own path resolution.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <random>
#include <string>
#include <vector>

#include "LinuxCommand.h"
#include "TempFolder.h"
#include "Util.h"

using nsPlimsk::CUtil;

namespace {

// Keeps the running program's path up to and including its last separator: "C:\t\tests.exe" has it
// at index 4, so 5 characters remain, "C:\t\". This is the independent value that the tests of a
// null module or base compare with.
std::wstring ProgramFolder()
{
    wchar_t name[1024] = {};
    GetModuleFileNameW(nullptr, name, 1024);
    std::wstring folder = name;
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// Cuts each wide character to one char, so only ASCII survives; it serves messages, not
// comparisons.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// A writable copy of text with room behind it.
std::vector<wchar_t> Buffer(const std::wstring& text, size_t room = 64)
{
    std::vector<wchar_t> buffer(text.begin(), text.end());
    // The added NULs end the text and leave space for functions that append to it. With a room of
    // 0 the text would have no end.
    buffer.resize(text.size() + room, L'\0');
    return buffer;
}

} // namespace

TEST(GetModulePath, GivesTheProgramFolderWithItsSeparator)
{
    wchar_t out[1024];
    wmemset(out, L'x', 1024);
    CUtil::GetModulePath(out, 1024, nullptr);
    EXPECT_EQ(std::wstring(out), ProgramFolder());
    // The path is far shorter than the buffer, so only a write to the end of count can have
    // replaced this 'x'.
    EXPECT_EQ(out[1023], L'\0');
}

TEST(GetModulePath, ShortBufferKeepsTwoCharactersFree)
{
    // The system fills at most count - 2 characters (with or without a NUL, depending on
    // the Windows version); the result is cut back to their last separator.
    const std::wstring folder = ProgramFolder();
    // With 10 elements at most 8 characters are filled in. For a program in "C:\build\" that is
    // "C:\build", which is cut back to "C:\"; the last two elements must be NUL in any case.
    wchar_t out[10];
    wmemset(out, L'x', 10);
    CUtil::GetModulePath(out, 10, nullptr);
    const std::wstring result = out;
    ASSERT_FALSE(result.empty());
    EXPECT_EQ(folder.compare(0, result.size(), result), 0) << result;
    EXPECT_EQ(result.back(), L'\\');
    EXPECT_EQ(out[8], L'\0');
    EXPECT_EQ(out[9], L'\0');

    // A count of 2 leaves no room for characters, so the result is an empty string and not a
    // refusal. The null buffer below has nothing to compare; the call only has to return.
    wchar_t tiny[2] = {L'x', L'x'};
    CUtil::GetModulePath(tiny, 2, nullptr);
    EXPECT_EQ(tiny[0], L'\0');
    EXPECT_EQ(tiny[1], L'\0');
    CUtil::GetModulePath(nullptr, 10, nullptr);
}

// result is the length of the cut path without its NUL. It is also given when count is too small,
// so a caller can learn the length needed; out then stays as it was. level counts the backslashes
// to pass over from the end.
struct ParentCase {
    const wchar_t* path;
    int count;
    int level;
    int result;
    const wchar_t* out; // null: out untouched
};

class GetParentPathCases : public ::testing::TestWithParam<ParentCase> {};

TEST_P(GetParentPathCases, CutsAtTheCountedBackslash)
{
    const ParentCase& c = GetParam();
    wchar_t out[260];
    // The marker text tells a refused call, which writes nothing, from one that writes an empty
    // string.
    wcscpy(out, L"untouched");
    EXPECT_EQ(CUtil::GetParentPath(c.path, out, c.count, c.level), c.result);
    EXPECT_EQ(std::wstring(out), std::wstring(c.out ? c.out : L"untouched"));
}

// "C:\a\b\" has backslashes at 2, 4 and 6: level 0 cuts after the last and gives 7, level 1 after
// the one before and gives 5. Without a separator, or with a level beyond those present, the whole
// text is returned. Slashes count as backslashes and come out as such. The last three rows show
// that 7 characters need a count of 8.
INSTANTIATE_TEST_SUITE_P(Examples, GetParentPathCases, ::testing::Values(
    ParentCase{L"C:\\a\\b\\", 260, 0, 7, L"C:\\a\\b\\"},
    ParentCase{L"C:\\a\\b\\", 260, 1, 5, L"C:\\a\\"},
    ParentCase{L"D:\\songs\\take1.mp3", 260, 0, 9, L"D:\\songs\\"},
    ParentCase{L"D:\\songs\\take1.mp3", 260, 1, 3, L"D:\\"},
    ParentCase{L"D:/songs/take1.mp3", 260, 0, 9, L"D:\\songs\\"},
    ParentCase{L"take1.mp3", 260, 0, 9, L"take1.mp3"},
    ParentCase{L"C:\\a", 260, 5, 4, L"C:\\a"},
    ParentCase{L"C:\\a\\b\\", 5, 0, 7, nullptr},
    ParentCase{L"C:\\a\\b\\", 7, 0, 7, nullptr},
    ParentCase{L"C:\\a\\b\\", 8, 0, 7, L"C:\\a\\b\\"}));

// 0 is kept for bad arguments: a null or empty path, a count of 0 or a negative level. None of
// them touches out.
INSTANTIATE_TEST_SUITE_P(BadArguments, GetParentPathCases, ::testing::Values(
    ParentCase{nullptr, 260, 0, 0, nullptr},
    ParentCase{L"", 260, 0, 0, nullptr},
    ParentCase{L"C:\\a\\", 0, 0, 0, nullptr},
    ParentCase{L"C:\\a\\", 260, -1, 0, nullptr}));

TEST(GetParentPath, NullOutIsABadArgument)
{
    EXPECT_EQ(CUtil::GetParentPath(L"C:\\a\\", nullptr, 260, 0), 0);
}

TEST(IsFileExists, FilesAndFoldersThatOpenForReading)
{
    TempFolder folder;
    const std::wstring file = folder / L"song.mp3";
    TempFolder::Write(file, "abc");
    EXPECT_EQ(CUtil::IsFileExists(file.c_str()), 1);
    EXPECT_EQ(CUtil::IsFileExists(folder.Path().c_str()), 1);
    EXPECT_EQ(CUtil::IsFileExists(nullptr), 0);

    // Cleared first, so the code read afterwards can't be left over from an earlier call. It lets
    // a caller tell a missing file from one that can't be opened.
    SetLastError(0);
    EXPECT_EQ(CUtil::IsFileExists((folder / L"missing.mp3").c_str()), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(IsFileExists, FileHeldOpenForWritingCountsAsMissing)
{
    TempFolder folder;
    const std::wstring file = folder / L"recording.mp3";
    // The writer shares the file for writing only, so opening it for reading meets a sharing
    // violation. The result is 0 although the file exists, and it turns to 1 once the writer is
    // closed.
    HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    SetLastError(0);
    EXPECT_EQ(CUtil::IsFileExists(file.c_str()), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(writer);
    EXPECT_EQ(CUtil::IsFileExists(file.c_str()), 1);
}

TEST(GetFileSize, SizeOfFilesOnly)
{
    TempFolder folder;
    const std::wstring file = folder / L"five.bin";
    TempFolder::Write(file, "12345");
    LARGE_INTEGER size;
    // 99 is neither the right size nor 0, so each check proves that the call wrote the value. On
    // failure the size is set to 0, not left alone.
    size.QuadPart = 99;
    EXPECT_NE(CUtil::GetFileSize(file.c_str(), &size), 0);
    EXPECT_EQ(size.QuadPart, 5);

    size.QuadPart = 99;
    EXPECT_EQ(CUtil::GetFileSize(folder.Path().c_str(), &size), 0);
    EXPECT_EQ(size.QuadPart, 0);
    size.QuadPart = 99;
    EXPECT_EQ(CUtil::GetFileSize((folder / L"missing").c_str(), &size), 0);
    EXPECT_EQ(size.QuadPart, 0);
    EXPECT_EQ(CUtil::GetFileSize(file.c_str(), nullptr), 0);
}

TEST(CopyFileExW, CopiesSilentlyAndReplacesWithoutAsking)
{
    TempFolder folder;
    std::wstring from = folder / L"a.mp3", to = folder / L"a.mp3.mp3";
    // The source is spelled with slashes and the destination with backslashes; the copy has to
    // accept both.
    for (auto& c : from)
        if (c == L'\\')
            c = L'/';
    TempFolder::Write(folder / L"a.mp3", "first");
    EXPECT_EQ(CUtil::CopyFileExW(from.c_str(), to.c_str()), 1);
    EXPECT_EQ(TempFolder::Contents(to), "first");

    // The new content differs in text and length, so a copy that was skipped because the
    // destination exists would show.
    TempFolder::Write(folder / L"a.mp3", "second take");
    EXPECT_EQ(CUtil::CopyFileExW(from.c_str(), to.c_str()), 1);
    EXPECT_EQ(TempFolder::Contents(to), "second take");
    EXPECT_EQ(TempFolder::Contents(folder / L"a.mp3"), "second take");
}

TEST(CopyFileExW, CreatesMissingDestinationFolders)
{
    TempFolder folder;
    TempFolder::Write(folder / L"a.mp3", "abc");
    const std::wstring to = folder / L"new\\deeper\\a.mp3";
    EXPECT_EQ(CUtil::CopyFileExW((folder / L"a.mp3").c_str(), to.c_str()), 1);
    EXPECT_EQ(TempFolder::Contents(to), "abc");
}

TEST(CopyFileExW, MissingSourceFails)
{
    TempFolder folder;
    EXPECT_EQ(CUtil::CopyFileExW((folder / L"none.mp3").c_str(), (folder / L"copy.mp3").c_str()), 0);
    EXPECT_FALSE(TempFolder::Exists(folder / L"copy.mp3"));
    EXPECT_EQ(CUtil::CopyFileExW(nullptr, (folder / L"copy.mp3").c_str()), 0);
}

TEST(CopyFileExW, NameLongerThanItsBufferIsRefused)
{
    TempFolder folder;
    TempFolder::Write(folder / L"a.mp3", "abc");
    // 260 characters: without room for the shell's second NUL a cut name would be copied to.
    const std::wstring longName = folder.Path() + std::wstring(260 - folder.Path().size(), L'b');
    // The subtraction above needs a folder path of fewer than 260 characters, or it would wrap.
    // The fill follows the path without a separator, so the name lies beside the folder, not
    // inside it.
    ASSERT_EQ(longName.size(), 260u);
    SetLastError(0);
    EXPECT_EQ(CUtil::CopyFileExW((folder / L"a.mp3").c_str(), longName.c_str()), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    // The first 259 characters are what a buffer of 260 would keep; no file may appear under that
    // cut name.
    EXPECT_FALSE(TempFolder::Exists(longName.substr(0, 259)));
}

TEST(DelTree, DeletesEveryNameOfTheList)
{
    TempFolder folder;
    TempFolder::Write(folder / L"one.txt", "1");
    CreateDirectoryW((folder / L"tree").c_str(), nullptr);
    TempFolder::Write(folder / L"tree\\two.txt", "2");
    TempFolder::Write(folder / L"kept.txt", "3");

    // The list holds names that each end in a NUL, with one more NUL after the last: "one.txt",
    // NUL, "tree", NUL, NUL. kept.txt is left out of it and must survive.
    std::wstring names = folder / L"one.txt";
    names += L'\0';
    names += folder / L"tree";
    names += L'\0'; // the string's own NUL ends the list
    EXPECT_EQ(CUtil::DelTree(names.c_str()), 1);
    EXPECT_FALSE(TempFolder::Exists(folder / L"one.txt"));
    EXPECT_FALSE(TempFolder::Exists(folder / L"tree"));
    EXPECT_TRUE(TempFolder::Exists(folder / L"kept.txt"));

    // A single name needs the list form too; c_str supplies the second NUL behind the one added
    // here.
    std::wstring missing = folder / L"missing.txt";
    missing += L'\0';
    EXPECT_EQ(CUtil::DelTree(missing.c_str()), 0);
    EXPECT_EQ(CUtil::DelTree(nullptr), 0);
}

TEST(DeleteDirectory, RemovesNestedFoldersAndFiles)
{
    TempFolder folder;
    const std::wstring root = folder / L"x\\";
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW((root + L"sub").c_str(), nullptr);
    CreateDirectoryW((root + L"sub\\deeper").c_str(), nullptr);
    TempFolder::Write(root + L"a.txt", "a");
    TempFolder::Write(root + L"sub\\b.txt", "b");
    TempFolder::Write(root + L"sub\\deeper\\c.txt", "c");
    TempFolder::Write(root + L"hidden.txt", "h");
    // Hidden entries must be found and deleted like others, or the folder would not be empty and
    // would stay.
    SetFileAttributesW((root + L"hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);

    EXPECT_EQ(CUtil::DeleteDirectory(root.c_str()), 1);
    EXPECT_FALSE(TempFolder::Exists(root));
    // The folder is gone by now, so the second call shows that a missing folder gives 0 and not 1.
    EXPECT_EQ(CUtil::DeleteDirectory(root.c_str()), 0);
    EXPECT_EQ(CUtil::DeleteDirectory(nullptr), 0);
}

TEST(DeleteDirectory, ReadOnlyFileStaysWithTheFoldersThatHoldIt)
{
    TempFolder folder;
    const std::wstring root = folder / L"x\\";
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW((root + L"keep").c_str(), nullptr);
    CreateDirectoryW((root + L"gone").c_str(), nullptr);
    TempFolder::Write(root + L"keep\\locked.txt", "locked");
    // A read-only file can't be deleted, so it keeps "keep" in place, and that keeps the root.
    SetFileAttributesW((root + L"keep\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    TempFolder::Write(root + L"gone\\free.txt", "free");
    TempFolder::Write(root + L"free.txt", "free");

    // One failure makes the result 0 but does not stop the work: everything else in the tree is
    // still removed.
    EXPECT_EQ(CUtil::DeleteDirectory(root.c_str()), 0);
    EXPECT_EQ(TempFolder::Contents(root + L"keep\\locked.txt"), "locked");
    EXPECT_FALSE(TempFolder::Exists(root + L"gone"));
    EXPECT_FALSE(TempFolder::Exists(root + L"free.txt"));
}

TEST(DeleteDirectory, FolderWithoutItsSeparatorTouchesNothingBesideIt)
{
    // Joined onto "tree" without a separator, the entry a.txt would name the sibling treea.txt.
    TempFolder folder;
    CreateDirectoryW((folder / L"tree").c_str(), nullptr);
    TempFolder::Write(folder / L"tree\\a.txt", "inside");
    TempFolder::Write(folder / L"treea.txt", "beside");

    // The folder is passed without a trailing separator and must still be deleted whole, with
    // result 1.
    EXPECT_EQ(CUtil::DeleteDirectory((folder / L"tree").c_str()), 1);
    EXPECT_FALSE(TempFolder::Exists(folder / L"tree"));
    EXPECT_EQ(TempFolder::Contents(folder / L"treea.txt"), "beside");
}

namespace {

// A folder with files that a link made from the Linux side points to; the links go with the
// object, since Wine cannot remove them itself.
class LinkTarget {
public:
    LinkTarget() : m_target(m_folder / L"target\\")
    {
        CreateDirectoryW(m_target.c_str(), nullptr);
        CreateDirectoryW((m_target + L"inner").c_str(), nullptr);
        TempFolder::Write(m_target + L"kept.txt", "kept");
        TempFolder::Write(m_target + L"inner\\deep.txt", "deep");
    }
    ~LinkTarget()
    {
        // This body runs before m_folder is destroyed, so the links are gone when the folder's own
        // clean-up walks the tree. A link still there would look like a subfolder and lead that
        // walk into the target.
        for (const std::wstring& link : m_links)
            RunLinuxCommand(m_folder.Path(), "rm -f " + ShellQuote(UnixPath(link)), nullptr);
    }
    LinkTarget(const LinkTarget&) = delete;
    LinkTarget& operator=(const LinkTarget&) = delete;

    const TempFolder& Folder() const { return m_folder; }

    // A Linux symbolic link at path to the target folder; Wine shows it as a folder that is a
    // reparse point.
    ::testing::AssertionResult Link(const std::wstring& path)
    {
        std::string output;
        const std::string command = "ln -s " + ShellQuote(UnixPath(m_target)) + " " + ShellQuote(UnixPath(path));
        if (RunLinuxCommand(m_folder.Path(), command, &output) != 0)
            return ::testing::AssertionFailure() << command << ": " << output;
        // Recorded as soon as the link exists and before its attributes are checked, so a link
        // that fails the check is still removed by the destructor.
        m_links.push_back(path);
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return ::testing::AssertionFailure() << "not shown as a reparse point";
        return ::testing::AssertionSuccess();
    }

    void ExpectTargetWhole() const
    {
        // A missing file reads as empty text, so a deleted one fails here too. The file in the
        // inner folder catches a walk that went further than the first level.
        EXPECT_EQ(TempFolder::Contents(m_target + L"kept.txt"), "kept");
        EXPECT_EQ(TempFolder::Contents(m_target + L"inner\\deep.txt"), "deep");
    }

private:
    // Must stay declared before m_target, whose initial value is built from it; members are
    // initialised in the order of their declaration.
    TempFolder m_folder;
    std::wstring m_target;
    std::vector<std::wstring> m_links;
};

} // namespace

// A link is removed itself; the folder it points to is never entered. (Wine cannot remove a
// Linux link, so there the link, and the folder holding it, stay and the result is 0.)
TEST(DeleteDirectory, RemovesLinksNotWhatTheyPointTo)
{
    {
        SCOPED_TRACE("link inside the folder");
        LinkTarget target;
        const std::wstring root = target.Folder() / L"x\\";
        CreateDirectoryW(root.c_str(), nullptr);
        TempFolder::Write(root + L"a.txt", "a");
        ASSERT_TRUE(target.Link(root + L"link"));

        const int result = CUtil::DeleteDirectory(root.c_str());
        target.ExpectTargetWhole();
        // The plain file has to go whether or not the link can be removed.
        EXPECT_FALSE(TempFolder::Exists(root + L"a.txt"));
        if (TempFolder::Exists(root)) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(target.Folder().Names(root), std::vector<std::wstring>{L"link"});
        } else {
            EXPECT_EQ(result, 1);
        }
    }
    // Both spellings must be taken as the link itself: with a trailing separator or without, the
    // target's files stay, and the result tells only whether the link went.
    for (const wchar_t* separator : {L"\\", L""}) {
        SCOPED_TRACE(std::wstring(L"the folder itself is a link, named with separator '") + separator + L"'");
        LinkTarget target;
        const std::wstring link = target.Folder() / L"link";
        ASSERT_TRUE(target.Link(link));

        const int result = CUtil::DeleteDirectory((link + separator).c_str());
        target.ExpectTargetWhole();
        EXPECT_EQ(result, TempFolder::Exists(link) ? 0 : 1);
    }
}

// The functions under test share one signature, so a pointer to each lets a single test body run
// them all.
struct InPlaceCase {
    void (*function)(wchar_t*, int);
    const wchar_t* text;
    int count;
    const wchar_t* expected;
};

class InPlaceCases : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(InPlaceCases, ChangeExactlyCountCharacters)
{
    const InPlaceCase& c = GetParam();
    auto buffer = Buffer(c.text);
    c.function(buffer.data(), c.count);
    EXPECT_EQ(std::wstring(buffer.data()), c.expected);
}

// count limits how far the change reaches. With "C:/a/b" and 3 only the slash at index 2 turns and
// the one at index 4 stays; "ABCD" with 2 becomes "abCD". A count of 0 or -1 changes nothing.
INSTANTIATE_TEST_SUITE_P(All, InPlaceCases, ::testing::Values(
    InPlaceCase{&CUtil::ChangeRBackSlash, L"C:/a/b\\c", 8, L"C:\\a\\b\\c"},
    InPlaceCase{&CUtil::ChangeRBackSlash, L"C:/a/b", 3, L"C:\\a/b"},
    InPlaceCase{&CUtil::ChangeBackSlash, L"C:\\a\\b/c", 9, L"C:/a/b/c"},
    InPlaceCase{&CUtil::ChangeBackSlash, L"C:\\a\\b", 0, L"C:\\a\\b"},
    InPlaceCase{&CUtil::ToLower, L"C:\\Songs\\TAKE.MP3", 17, L"c:\\songs\\take.mp3"},
    InPlaceCase{&CUtil::ToLower, L"ABCD", 2, L"abCD"},
    InPlaceCase{&CUtil::ToUpper, L"take1.mp3", 9, L"TAKE1.MP3"},
    InPlaceCase{&CUtil::ToUpper, L"abc", -1, L"abc"}));

TEST(InPlaceFunctions, NullTextIsIgnored)
{
    // These calls have no result to compare; each only has to return without touching the null
    // pointer.
    CUtil::ChangeRBackSlash(nullptr, 5);
    CUtil::ChangeBackSlash(nullptr, 5);
    CUtil::ToLower(nullptr, 5);
    CUtil::ToUpper(nullptr, 5);
    CUtil::AddTailBackslash(nullptr);
    CUtil::ParsePathFromFullName(nullptr, nullptr);
}

TEST(AddTailBackslash, SlashSeparatorsAndOneAtTheEnd)
{
    // Whatever the name suggests, the character added is '/', and every backslash in the text
    // becomes one. A text that already ends in a separator gets no second, and an empty text
    // becomes "/".
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\dir", L"C:/dir/"}, {L"C:/dir/", L"C:/dir/"}, {L"", L"/"}, {L"C:\\dir\\", L"C:/dir/"}};
    for (const auto& c : cases) {
        auto buffer = Buffer(c.first);
        CUtil::AddTailBackslash(buffer.data());
        EXPECT_EQ(std::wstring(buffer.data()), c.second) << c.first;
    }
}

TEST(ParsePathFromFullName, FolderPartWithSlashes)
{
    // A separator at the very end counts as part of the last name, so "C:/dir/" gives "C:/".
    // "C:file.txt" is cut at the colon and gains a slash, while a text without separator or colon
    // comes back whole.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\dir\\file.txt", L"C:/dir/"}, {L"C:/dir/", L"C:/"}, {L"file.txt", L"file.txt"},
        {L"C:file.txt", L"C:/"},            {L"C:", L"C:"},       {L"\\\\server\\share\\a.mp3", L"//server/share/"}};
    for (const auto& c : cases) {
        // Room for the text, one added slash and the NUL. The 'x' fill makes a missing NUL
        // visible.
        std::vector<wchar_t> out(wcslen(c.first) + 2, L'x');
        auto name = Buffer(c.first);
        CUtil::ParsePathFromFullName(out.data(), name.data());
        EXPECT_EQ(std::wstring(out.data()), c.second) << c.first;
    }
}

struct JoinCase {
    const wchar_t* base;
    const wchar_t* name;
    int count;
    const wchar_t* expected;
};

class GenericAbsFullPathCases : public ::testing::TestWithParam<JoinCase> {};

TEST_P(GenericAbsFullPathCases, JoinsBaseAndName)
{
    const JoinCase& c = GetParam();
    wchar_t out[300];
    wmemset(out, L'x', 300);
    EXPECT_TRUE(CUtil::GenericAbsFullPath(c.base, c.name, out, c.count));
    EXPECT_EQ(std::wstring(out), c.expected);
    // The element after the NUL must still be the fill, so the rest of the buffer is not cleared.
    EXPECT_EQ(out[wcslen(c.expected) + 1], L'x');
}

// The base gets slashes and one at its end; the name is added as it stands, so its backslashes and
// "../" remain. A count of 5 keeps four characters and the NUL, "D:/d", and 1 keeps only the NUL.
// Such a cut still returns true, so the result does not tell a caller that the name is incomplete.
INSTANTIATE_TEST_SUITE_P(Examples, GenericAbsFullPathCases, ::testing::Values(
    JoinCase{L"D:\\data", L"logs\\a.txt", 260, L"D:/data/logs\\a.txt"},
    JoinCase{L"D:/data/", L"../a.txt", 260, L"D:/data/../a.txt"},
    JoinCase{L"D:\\data", L"logs\\a.txt", 5, L"D:/d"},
    JoinCase{L"D:\\data", L"a", 1, L""},
    JoinCase{L"", L"a.txt", 260, L"/a.txt"}));

TEST(GenericAbsFullPath, NullBaseIsTheProgramFolder)
{
    // Unlike a base passed in, the program folder keeps its backslashes in the result.
    wchar_t out[1040];
    EXPECT_TRUE(CUtil::GenericAbsFullPath(nullptr, L"cfg.ini", out, 1040));
    EXPECT_EQ(std::wstring(out), ProgramFolder() + L"cfg.ini");
}

TEST(GenericAbsFullPath, JoinIsCutToItsBuffer)
{
    // The base has 1103 characters and out holds 2000, yet only 1039 come back: the join is
    // limited by its own buffer, not just by count. The name is lost completely and the result is
    // still true.
    const std::wstring base = L"C:/" + std::wstring(1100, L'd');
    std::vector<wchar_t> out(2000, L'x');
    EXPECT_TRUE(CUtil::GenericAbsFullPath(base.c_str(), L"name", out.data(), 2000));
    EXPECT_EQ(std::wstring(out.data()), base.substr(0, 1039));
}

TEST(GenericAbsFullPath, NullNameOrOut)
{
    wchar_t out[10] = L"kept";
    EXPECT_FALSE(CUtil::GenericAbsFullPath(L"C:\\", nullptr, out, 10));
    EXPECT_FALSE(CUtil::GenericAbsFullPath(L"C:\\", L"a", nullptr, 10));
    EXPECT_STREQ(out, L"kept");
}

// Two kinds of failure differ in expected: "" where the call emptied out, and a row of x where it
// returned without writing.
struct RelatedCase {
    const wchar_t* base;
    const wchar_t* name;
    int count;
    bool result;
    const wchar_t* expected;
};

// GoogleTest calls this to print a row when its test fails. It finds the function through the
// argument's type, so it has to stay in the same namespace as the struct.
void PrintTo(const RelatedCase& c, std::ostream* os)
{
    *os << Narrow(c.base) << " + " << Narrow(c.name) << ", count " << c.count;
}

class ParseRelatedNameCases : public ::testing::TestWithParam<RelatedCase> {};

TEST_P(ParseRelatedNameCases, ResolvesAgainstTheBase)
{
    const RelatedCase& c = GetParam();
    auto base = Buffer(c.base);
    auto name = Buffer(c.name);
    wchar_t out[260];
    wmemset(out, L'x', 260);
    // Ends the fill after eight characters, so an untouched buffer reads as "xxxxxxxx" and can be
    // compared like other results.
    out[8] = L'\0';
    EXPECT_EQ(CUtil::ParseRelatedName(out, name.data(), c.count, base.data()), c.result);
    EXPECT_EQ(std::wstring(out), c.expected);
}

// "../cfg/a.ini" takes "bin\" off the base and leaves "C:\app\", to which "cfg/a.ini" is added
// with its slash unchanged. The base's own slashes become backslashes. "C:\app\bin\a.ini" has 16
// characters, so a count of 17 fits and 16 fails with an empty out. An empty name fails without
// touching out, and a leading separator in the name does not make it absolute.
INSTANTIATE_TEST_SUITE_P(Examples, ParseRelatedNameCases, ::testing::Values(
    RelatedCase{L"C:\\app\\bin\\", L"../cfg/a.ini", 260, true, L"C:\\app\\cfg/a.ini"},
    RelatedCase{L"C:\\app\\bin\\", L"./a.ini", 260, true, L"C:\\app\\bin\\a.ini"},
    RelatedCase{L"C:\\app\\bin\\", L"a.ini", 260, true, L"C:\\app\\bin\\a.ini"},
    RelatedCase{L"C:\\app\\bin\\", L"/a.ini", 260, true, L"C:\\app\\bin\\a.ini"},
    RelatedCase{L"C:/app/bin/", L"../../x.ini", 260, true, L"C:\\x.ini"},
    RelatedCase{L"C:\\app\\bin\\", L"a.ini", 17, true, L"C:\\app\\bin\\a.ini"},
    RelatedCase{L"C:\\app\\bin\\", L"a.ini", 16, false, L""},
    RelatedCase{L"C:\\app\\bin\\", L"", 260, false, L"xxxxxxxx"},
    // Only leading up-groups climb; the rest of the name goes on unchanged.
    RelatedCase{L"C:\\app\\bin\\", L"a/../b.ini", 260, true, L"C:\\app\\bin\\a/../b.ini"},
    RelatedCase{L"C:\\app\\bin\\", L"v1..//c.ini", 260, true, L"C:\\app\\bin\\v1..//c.ini"},
    RelatedCase{L"C:\\app\\bin\\", L"../a/../b.ini", 260, true, L"C:\\app\\a/../b.ini"},
    RelatedCase{L"C:\\app\\bin\\", L"./../cfg/a.ini", 260, true, L"C:\\app\\cfg/a.ini"},
    // No folder lies above the root.
    RelatedCase{L"C:\\app\\bin\\", L"../../../x.ini", 260, false, L""},
    RelatedCase{L"C:\\", L"../x.ini", 260, false, L""},
    // A network name's root is its share: "\\srv\" alone names no folder.
    RelatedCase{L"\\\\srv\\share\\dir\\", L"../x.ini", 260, true, L"\\\\srv\\share\\x.ini"},
    RelatedCase{L"\\\\srv\\share\\dir\\", L"../../x.ini", 260, false, L""},
    RelatedCase{L"//srv/share/", L"../x.ini", 260, false, L""},
    // A base without its trailing separator names a file: the name goes beside it. The share
    // of a network name is a folder all the same.
    RelatedCase{L"C:\\app\\bin", L"a.ini", 260, true, L"C:\\app\\a.ini"},
    RelatedCase{L"\\\\srv\\share\\dir", L"a.ini", 260, true, L"\\\\srv\\share\\a.ini"},
    RelatedCase{L"\\\\srv\\share", L"a.ini", 260, true, L"\\\\srv\\share\\a.ini"},
    RelatedCase{L"//srv/share", L"./a.ini", 260, true, L"\\\\srv\\share\\a.ini"},
    RelatedCase{L"\\\\srv\\share", L"../a.ini", 260, false, L""},
    // The long forms' roots are the drive and, behind "UNC", the share.
    RelatedCase{L"\\\\?\\c:\\d\\", L"..\\..\\x.ini", 260, false, L""},
    RelatedCase{L"\\\\?\\UNC\\srv\\share\\d\\", L"..\\x.ini", 260, true, L"\\\\?\\UNC\\srv\\share\\x.ini"},
    RelatedCase{L"\\\\?\\UNC\\srv\\share\\d\\", L"..\\..\\x.ini", 260, false, L""}));

// A run of separators is one, in the base and in the name's up-groups.
INSTANTIATE_TEST_SUITE_P(DoubledSeparators, ParseRelatedNameCases, ::testing::Values(
    RelatedCase{L"c:\\work\\\\", L"../x.txt", 260, true, L"c:\\x.txt"},
    RelatedCase{L"c:\\work\\\\", L"../../x.txt", 260, false, L""},
    RelatedCase{L"c:\\work\\\\x\\", L"../../a.txt", 260, true, L"c:\\a.txt"},
    RelatedCase{L"c:\\work\\x\\\\", L"../a.txt", 260, true, L"c:\\work\\a.txt"},
    RelatedCase{L"c://work//x//", L"../../a.txt", 260, true, L"c:\\\\a.txt"},
    RelatedCase{L"\\\\srv\\share\\\\d\\\\", L"../a.txt", 260, true, L"\\\\srv\\share\\\\a.txt"},
    RelatedCase{L"\\\\srv\\share\\\\d\\\\", L"../../a.txt", 260, false, L""},
    RelatedCase{L"c:\\app\\bin\\", L"..//x.txt", 260, true, L"c:\\app\\x.txt"},
    RelatedCase{L"c:\\app\\bin\\", L".//..//x.txt", 260, true, L"c:\\app\\x.txt"},
    RelatedCase{L"c:\\app\\", L"..//../x.txt", 260, false, L""}));

// "." and ".." in the base are the folders the system makes of them: "." is no level, ".."
// takes one away, and no climb passes the root.
INSTANTIATE_TEST_SUITE_P(DotsInTheBase, ParseRelatedNameCases, ::testing::Values(
    RelatedCase{L"c:\\a\\b\\.\\", L"..\\x.txt", 260, true, L"c:\\a\\x.txt"},
    RelatedCase{L"c:\\a\\.\\b\\", L"..\\x.txt", 260, true, L"c:\\a\\.\\x.txt"},
    RelatedCase{L"c:\\a\\b\\..\\", L"..\\x.txt", 260, true, L"c:\\x.txt"},
    RelatedCase{L"c:\\a\\b\\..\\c\\", L"../../x.txt", 260, true, L"c:\\x.txt"},
    RelatedCase{L"c:\\a\\..\\", L"..\\x.txt", 260, false, L""},
    RelatedCase{L"\\\\srv\\share\\d\\.\\..\\", L"..\\x.txt", 260, false, L""}));

// "..\" climbs as "../" does, and ".\" is skipped as "./" is.
INSTANTIATE_TEST_SUITE_P(Backslashes, ParseRelatedNameCases, ::testing::Values(
    RelatedCase{L"c:\\work\\", L"..\\x.txt", 260, true, L"c:\\x.txt"},
    RelatedCase{L"c:\\work\\", L"..\\..\\x.txt", 260, false, L""},
    RelatedCase{L"c:\\work\\a\\", L"..\\../x.txt", 260, true, L"c:\\x.txt"},
    RelatedCase{L"c:\\work\\a\\", L".\\..\\x.txt", 260, true, L"c:\\work\\x.txt"},
    RelatedCase{L"c:\\work\\", L".\\..\\..\\x.txt", 260, false, L""},
    RelatedCase{L"c:\\work\\a\\", L"\\x.txt", 260, true, L"c:\\work\\a\\x.txt"}));

TEST(ParseRelatedName, NullBaseIsTheProgramFolder)
{
    // An array and not a pointer to a literal, since the function takes a writable name.
    wchar_t name[] = L"./cfg.ini";
    wchar_t out[260];
    EXPECT_TRUE(CUtil::ParseRelatedName(out, name, 260, nullptr));
    EXPECT_EQ(std::wstring(out), ProgramFolder() + L"cfg.ini");
    EXPECT_FALSE(CUtil::ParseRelatedName(out, nullptr, 260, nullptr));
    EXPECT_FALSE(CUtil::ParseRelatedName(nullptr, name, 260, nullptr));
}

// There is no result column because the function returns false for good rows as well. The text
// alone carries the outcome, and an empty one means that no relative name was given.
struct RelativeCase {
    const wchar_t* path;
    const wchar_t* base;
    int count;
    const wchar_t* expected;
};

void PrintTo(const RelativeCase& c, std::ostream* os)
{
    *os << Narrow(c.path) << " from " << Narrow(c.base) << ", count " << c.count;
}

class GetRelatedNameCases : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(GetRelatedNameCases, NameRelativeToTheBaseAndResultFalse)
{
    const RelativeCase& c = GetParam();
    // Both texts are copied, since the call rewrites them in place.
    auto path = Buffer(c.path);
    auto base = Buffer(c.base);
    wchar_t out[260];
    wmemset(out, L'x', 260);
    EXPECT_FALSE(CUtil::GetRelatedName(path.data(), out, c.count, base.data()));
    EXPECT_EQ(std::wstring(out), c.expected);
}

// "c:\work\a\b.txt" and "c:/work/x" share "c:/work"; leaving "x" takes one "../", and "a/b.txt"
// follows. A file below the base gets a leading "/" and no up-group. The base is read as a folder
// with or without its final separator, unlike in ParseRelatedName. Case is ignored and the output
// is lower case. "../a/b.txt" has 10 characters, so a count of 10 gives "" and 11 fits.
INSTANTIATE_TEST_SUITE_P(Examples, GetRelatedNameCases, ::testing::Values(
    RelativeCase{L"c:\\work\\a\\b.txt", L"c:/work/x", 260, L"../a/b.txt"},
    RelativeCase{L"c:\\work\\a\\b.txt", L"c:/work/x/", 260, L"../a/b.txt"},
    RelativeCase{L"c:\\work\\a\\b.txt", L"c:\\work\\x\\", 260, L"../a/b.txt"},
    RelativeCase{L"c:\\work\\a\\b\\c.txt", L"c:\\work\\x\\y", 260, L"../../a/b/c.txt"},
    RelativeCase{L"c:\\work\\x\\y.txt", L"c:\\work\\x\\", 260, L"/y.txt"},
    RelativeCase{L"c:/work/x/y.txt", L"c:/work/x", 260, L"/y.txt"},
    RelativeCase{L"c:/work/a.txt", L"c:/", 260, L"/work/a.txt"},
    // Names that share their first characters are different folders.
    RelativeCase{L"c:/ab/x.txt", L"c:/abc/", 260, L"../ab/x.txt"},
    RelativeCase{L"c:/abc/x.txt", L"c:/ab/", 260, L"../abc/x.txt"},
    RelativeCase{L"c:/work/xy.txt", L"c:/work/x", 260, L"../xy.txt"},
    RelativeCase{L"c:/work/x/y.txt", L"c:/work/x/", 260, L"/y.txt"},
    RelativeCase{L"C:\\Work\\X\\Y.txt", L"C:/WORK/X/", 260, L"/y.txt"},
    RelativeCase{L"d:\\work\\a.txt", L"c:/work/", 260, L""},
    RelativeCase{L"c;\\work\\a.txt", L"c;/work/", 260, L""},
    RelativeCase{L"", L"c:/work/", 260, L""},
    RelativeCase{L"c:\\a.txt", L"c:", 260, L""},
    RelativeCase{L"c:\\work\\a\\b.txt", L"c:/work/x/", 10, L""},
    RelativeCase{L"c:\\work\\a\\b.txt", L"c:/work/x/", 11, L"../a/b.txt"}));

// A network name relates as a drive name does, with "\\server\share" as its root; names
// under different roots have no relative name.
INSTANTIATE_TEST_SUITE_P(NetworkNames, GetRelatedNameCases, ::testing::Values(
    RelativeCase{L"\\\\srv\\share\\d\\a.txt", L"\\\\srv\\share\\", 260, L"/d/a.txt"},
    RelativeCase{L"\\\\srv\\share\\d\\a.txt", L"\\\\srv\\share", 260, L"/d/a.txt"},
    RelativeCase{L"\\\\srv\\share\\d\\a.txt", L"\\\\srv\\share\\e\\", 260, L"../d/a.txt"},
    RelativeCase{L"\\\\SRV\\Share\\a.txt", L"//srv/share/x/y", 260, L"../../a.txt"},
    RelativeCase{L"//srv/share/a.txt", L"\\\\srv\\share\\x\\", 260, L"../a.txt"},
    RelativeCase{L"\\\\srv\\share\\a.txt", L"\\\\srv\\other\\", 260, L""},
    RelativeCase{L"\\\\srv\\share\\a.txt", L"\\\\srv2\\share\\", 260, L""},
    RelativeCase{L"\\\\srv\\sharex\\a.txt", L"\\\\srv\\share\\", 260, L""},
    RelativeCase{L"\\\\srv\\share\\a.txt", L"\\\\srv\\", 260, L""},
    RelativeCase{L"\\\\srv\\share\\a.txt", L"c:\\", 260, L""},
    RelativeCase{L"c:\\a.txt", L"\\\\srv\\share\\", 260, L""},
    // In the long form "\\?\UNC\server\share" the share is the root too.
    RelativeCase{L"\\\\?\\UNC\\srv\\share\\d\\a.txt", L"\\\\?\\unc\\SRV\\share\\e\\", 260, L"../d/a.txt"},
    RelativeCase{L"\\\\?\\UNC\\srv\\share\\a.txt", L"\\\\?\\UNC\\srv2\\share\\", 260, L""},
    RelativeCase{L"\\\\?\\UNC\\srv\\share\\a.txt", L"\\\\?\\UNC\\srv\\other\\", 260, L""}));

// "." and ".." in the base are the folders the system makes of them.
INSTANTIATE_TEST_SUITE_P(DotsInTheBase, GetRelatedNameCases, ::testing::Values(
    RelativeCase{L"c:\\a\\x.txt", L"c:\\a\\.\\b\\", 260, L"../x.txt"},
    RelativeCase{L"c:\\a\\x.txt", L"c:\\a\\b\\.\\", 260, L"../x.txt"},
    RelativeCase{L"c:\\a\\x.txt", L"c:\\a\\b\\..\\", 260, L"/x.txt"},
    RelativeCase{L"c:\\a\\x.txt", L"c:\\a\\b\\..\\c\\", 260, L"../x.txt"},
    RelativeCase{L"c:\\a\\x.txt", L"c:\\b\\..\\..\\a\\", 260, L"/x.txt"},
    RelativeCase{L"\\\\srv\\share\\a\\x.txt", L"\\\\srv\\share\\b\\..\\", 260, L"/a/x.txt"}));

// Runs of separators are one: the up-groups count folders, not separators.
INSTANTIATE_TEST_SUITE_P(DoubledSeparators, GetRelatedNameCases, ::testing::Values(
    RelativeCase{L"c:\\a.txt", L"c:\\work\\\\x\\", 260, L"../../a.txt"},
    RelativeCase{L"c:\\work\\a.txt", L"c:\\work\\x\\\\", 260, L"../a.txt"},
    RelativeCase{L"c:\\work\\\\a.txt", L"c:\\work\\x\\", 260, L"../a.txt"},
    RelativeCase{L"\\\\srv\\share\\\\a.txt", L"\\\\srv\\share\\d\\\\", 260, L"../a.txt"}));

// The program folder, the base when none is given, ends with '\\'.
TEST(GetRelatedName, NullBaseIsTheProgramFolder)
{
    const std::wstring folder = ProgramFolder();
    // The search starts before the final backslash, so it finds the one that ends the parent. With
    // "C:\t\bin\" it starts at index 7 and finds index 4, which makes parentEnd 5 and the parent
    // "C:\t\".
    const size_t parentEnd = folder.find_last_of(L'\\', folder.size() - 2) + 1;
    const struct {
        std::wstring path;
        std::wstring expected;
    } cases[] = {{folder + L"cfg\\a.ini", L"/cfg/a.ini"},
                 {folder.substr(0, parentEnd) + L"other\\a.ini", L"../other/a.ini"}};
    for (const auto& c : cases) {
        auto path = Buffer(c.path);
        wchar_t out[260];
        EXPECT_FALSE(CUtil::GetRelatedName(path.data(), out, 260, nullptr));
        EXPECT_EQ(std::wstring(out), c.expected) << Narrow(c.path);
    }
}

// A relative name resolved against the base it was made for names the same file again.
TEST(GetRelatedName, ParseRelatedNameGivesThePathBack)
{
    // The paths are lower case because the relative name comes out that way and is compared
    // exactly below. Each base ends in a separator, or ParseRelatedName would take its last part
    // for a file.
    const struct {
        const wchar_t* path;
        const wchar_t* base;
    } cases[] = {{L"c:\\work\\a\\b.txt", L"c:\\work\\x\\"},
                 {L"c:\\work\\a\\b.txt", L"c:/work/x/"},
                 {L"c:\\work\\a\\b.txt", L"c:\\work\\"},
                 {L"c:\\work\\a\\b.txt", L"c:\\"},
                 {L"c:\\a.txt", L"c:\\work\\x\\y\\"},
                 {L"c:\\ab\\x.txt", L"c:\\abc\\"},
                 {L"c:\\work\\x\\y.txt", L"c:\\work\\x\\"}};
    for (const auto& c : cases) {
        auto path = Buffer(c.path);
        auto base = Buffer(c.base);
        wchar_t relative[260];
        CUtil::GetRelatedName(path.data(), relative, 260, base.data());
        // GetRelatedName has rewritten the base, so the second step gets a fresh copy of the
        // original text.
        base = Buffer(c.base);
        wchar_t back[260];
        ASSERT_TRUE(CUtil::ParseRelatedName(back, relative, 260, base.data())) << Narrow(c.path);
        std::wstring same = back;
        // The result mixes the base's backslashes with the slashes of the relative name:
        // "c:\work\x\" and "../a/b.txt" give "c:\work\a/b.txt". One separator makes it comparable
        // with the path.
        std::replace(same.begin(), same.end(), L'/', L'\\');
        EXPECT_EQ(same, c.path) << "through " << Narrow(relative) << " from " << Narrow(c.base);
    }
}

TEST(GetRelatedName, ChangesTheCallersTextsInPlace)
{
    wchar_t path[] = L"C:\\Work\\A.TXT";
    wchar_t base[] = L"C:\\WORK\\";
    wchar_t out[260];
    CUtil::GetRelatedName(path, out, 260, base);
    // The path ends up lower case with slashes, the base lower case with backslashes. A caller
    // that needs its own spelling later must keep a copy.
    EXPECT_STREQ(path, L"c:/work/a.txt");
    EXPECT_STREQ(base, L"c:\\work\\");
    EXPECT_FALSE(CUtil::GetRelatedName(nullptr, out, 260, base));
    EXPECT_FALSE(CUtil::GetRelatedName(path, out, 0, base));
}

namespace {

// Random full paths and base folders under one root, as callers write them: either
// separator, runs of separators, mixed case; the bases also hold "." and "..".
class RandomNames {
public:
    // A given seed repeats the same names on every run with the same standard library;
    // std::uniform_int_distribution may draw differently in another one.
    explicit RandomNames(unsigned seed) : m_engine(seed) {}

    std::wstring Root()
    {
        static const wchar_t* const roots[] = {L"c:", L"C:", L"d:", L"\\\\srv\\share", L"//srv/share",
                                               L"\\\\SRV\\Share", L"\\\\srv\\other", L"\\\\host\\share"};
        // The bound must match the number of roots in the table. Several entries are one root in
        // different spellings, and others differ only in the server or the share.
        return roots[Below(8)];
    }
    std::wstring Separator()
    {
        // About one run in four is two characters long. Each character is drawn by itself, so a
        // run can also mix both separators.
        std::wstring run(OneIn(4) ? 2 : 1, L'\\');
        for (wchar_t& c : run)
            c = OneIn(2) ? L'/' : L'\\';
        return run;
    }
    // Folders below a root, each followed by a separator run.
    std::wstring Folders(bool dots)
    {
        static const wchar_t* const names[] = {L"a", L"b", L"ab", L"Abc", L"x", L"work", L".", L".."};
        std::wstring folders;
        // Below(5) is drawn once, giving 0 to 4 folders. The bound 6 reaches only the ordinary
        // names and 8 includes the dots as well, so "." and ".." must stay last in the table.
        for (unsigned k = Below(5); k > 0; --k)
            folders += names[Below(dots ? 8 : 6)] + Separator();
        return folders;
    }
    // Gives 0 to n - 1. n must not be 0, as n - 1 would wrap to the largest unsigned value.
    unsigned Below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(m_engine); }
    bool OneIn(unsigned n) { return Below(n) == 0; }

private:
    std::mt19937 m_engine;
};

// Roots match when they differ only in case or separators, so "\\srv\share", "//srv/share" and
// "\\SRV\Share" are one. This decides independently of the code under test whether a relative name
// is expected.
bool SameRoot(const std::wstring& a, const std::wstring& b)
{
    std::wstring x = a, y = b;
    std::replace(x.begin(), x.end(), L'/', L'\\');
    std::replace(y.begin(), y.end(), L'/', L'\\');
    return _wcsicmp(x.c_str(), y.c_str()) == 0;
}

// The file a name stands for, as the system resolves it, in one case. Wine keeps a run of
// separators behind a share where Windows reads one: runs are made one here.
std::wstring Resolved(const std::wstring& name)
{
    wchar_t full[1024];
    const DWORD length = GetFullPathNameW(name.c_str(), 1024, full, nullptr);
    std::wstring text;
    // The first two characters are kept as they are, since a network name starts with two
    // backslashes; behind them, a backslash after another is dropped. A name that can't be
    // resolved or doesn't fit into 1024 characters gives an empty text.
    for (DWORD i = 0; i < length && length < 1024; ++i)
        if (i < 2 || full[i] != L'\\' || text.back() != L'\\')
            text += static_cast<wchar_t>(towlower(full[i]));
    return text;
}

// One round of the round trip: the path made relative to the base, the relative name with
// some of its '/' written as '\', and that resolved against the base again, by the system and
// by ParseRelatedName. Empty when both name the same file; else what went wrong.
std::string RoundTrip(RandomNames& random, const std::wstring& path, const std::wstring& base, bool relates)
{
    auto pathText = Buffer(path);
    auto baseText = Buffer(base);
    wchar_t relative[260];
    wmemset(relative, L'x', 260);
    const bool result = CUtil::GetRelatedName(pathText.data(), relative, 260, baseText.data());
    // Built from the original strings, because the buffers have been changed by the call.
    const std::string trace = Narrow(path) + " from " + Narrow(base) + ": ";
    if (result)
        return trace + "true";
    // Under different roots an empty relative name is the right answer, and the round ends there;
    // any other text is a fault.
    if (!relates)
        return *relative ? trace + "related as " + Narrow(relative) : std::string();
    if (!*relative)
        return trace + "no relative name";

    // The base ends in a separator, so the relative name can be joined to it directly. A leading
    // "/", as in "/y.txt", then only makes a longer run, which Resolved reduces to one.
    std::wstring written = relative;
    for (wchar_t& c : written)
        if (c == L'/' && random.OneIn(2))
            c = L'\\';
    // The system, joining the base and the relative name, finds the path too.
    if (Resolved(base + written) != Resolved(path))
        return trace + Narrow(written) + " names " + Narrow(Resolved(base + written));
    auto name = Buffer(written);
    // The first call rewrote baseText, so it is filled again from the original before the name is
    // resolved.
    baseText = Buffer(base);
    wchar_t back[260];
    if (!CUtil::ParseRelatedName(back, name.data(), 260, baseText.data()))
        return trace + Narrow(written) + " refused";
    // Compared in resolved form, since back may differ from the path in case, separators and dots
    // and still name the same file.
    if (Resolved(back) != Resolved(path))
        return trace + Narrow(written) + " gives " + Narrow(back);
    return std::string();
}

} // namespace

// A path made relative to a base folder and resolved against the same folder names the same
// file, whatever separators the texts use, how many of them stand in a row, or which of the
// two a caller writes into the relative name; under different roots there is no relative name.
TEST(GetRelatedName, ParseRelatedNameNamesTheSameFileForRandomNames)
{
    RandomNames random(20260614);
    int related = 0;
    // Faults are collected and not reported one by one, so a failure shows their number with the
    // first and last of them.
    std::vector<std::string> faults;
    for (int i = 0; i < 4000; ++i) {
        const std::wstring root = random.Root();
        // One path in six draws its root anew. The draw can hit the same root again, so SameRoot
        // decides below, not the draw itself.
        const std::wstring pathRoot = random.OneIn(6) ? random.Root() : root;
        // The path gets no dot folders, but its upper-case F makes every round pass through the
        // change of case.
        const std::wstring path = pathRoot + random.Separator() + random.Folders(false) + L"F.txt";
        const std::wstring base = root + random.Separator() + random.Folders(true);
        const bool relates = SameRoot(root, pathRoot);
        related += relates ? 1 : 0;
        const std::string fault = RoundTrip(random, path, base, relates);
        if (!fault.empty())
            faults.push_back(fault);
    }
    // Guards against a generator that hardly ever gives a common root, which would leave the round
    // trip almost untested. Five sixths share it by construction, and of the rest about one in
    // four draws an equal root, so some 3500 of the 4000 rounds are expected here.
    EXPECT_GT(related, 3000);
    EXPECT_EQ(faults.size(), 0u) << "first: " << (faults.empty() ? "" : faults.front())
                                 << "\nlast: " << (faults.empty() ? "" : faults.back());
}
