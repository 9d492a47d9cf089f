#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleAppender.h"
#include "DebugOutputCapture.h"
#include "FileAppender.h"
#include "LinuxCommand.h"
#include "TempFolder.h"
#include "Win32DebugAppender.h"

using Tavrin::OpenType;

namespace {

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// In the user's code page, as the file appender writes it.
std::string InCodePage(const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string bytes(n, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], n,
                        nullptr, nullptr);
    return bytes;
}

// 30 characters, no line break, so sizes are easy to follow.
std::wstring Line(wchar_t mark)
{
    return std::wstring(29, mark) + L";";
}

std::wstring Today()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t text[16];
    swprintf(text, 16, L"%04d%02d%02d", now.wYear, now.wMonth, now.wDay);
    return text;
}

// Rotated names: the stem, "_" date "_" time "_" counter, then the extension.
void ExpectRotatedName(const std::wstring& name, const std::wstring& stem,
                       const std::wstring& extension, int counter)
{
    const std::wregex pattern(stem + L"_(\\d{8})_(\\d{6})_" + std::to_wstring(counter) +
                              std::regex_replace(extension, std::wregex(L"\\."), L"\\."));
    std::wsmatch parts;
    ASSERT_TRUE(std::regex_match(name, parts, pattern)) << Narrow(name);
    EXPECT_EQ(parts[1].str(), Today());
}

// The contents of every file in folder, sorted.
std::vector<std::string> AllContents(const TempFolder& folder, const std::wstring& where)
{
    std::vector<std::string> contents;
    for (const std::wstring& name : folder.Names(where))
        contents.push_back(TempFolder::Contents(where + name));
    std::sort(contents.begin(), contents.end());
    return contents;
}

// A folder inside the test folder on a small file system of its own (tmpfs with options such
// as "size=16k" or "nr_inodes=2"), so that a full disk or a folder that takes no new file is
// real. The environment runs the tests as root in a mount namespace of their own.
class SmallDisk {
public:
    SmallDisk(const TempFolder& folder, const std::string& options)
        : m_work(folder.Path()), m_path(folder / L"disk\\")
    {
        if (!CreateDirectoryW(m_path.c_str(), nullptr))
            return;
        m_mounted = RunLinuxCommand(m_work, "mount -t tmpfs -o " + options + " tmpfs " +
                                                ShellQuote(UnixPath(m_path)),
                                    &m_output) == 0;
    }
    // Lazily, so that a handle Wine still holds on the folder cannot keep it mounted.
    ~SmallDisk()
    {
        if (m_mounted)
            RunLinuxCommand(m_work, "umount -l " + ShellQuote(UnixPath(m_path)), nullptr);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Output() const { return m_output; }
    // The folder with its trailing backslash.
    const std::wstring& Path() const { return m_path; }

    // Fills every byte that is left with a file of zeros; true when no byte is left.
    bool Fill()
    {
        const std::string disk = ShellQuote(UnixPath(m_path));
        return RunLinuxCommand(m_work, "head -c 8000000 /dev/zero > " + disk + "/filler; test $(df --output=avail " +
                                           disk + " | tail -1) -eq 0",
                               &m_output) == 0;
    }
    bool Free() { return DeleteFileW((m_path + L"filler").c_str()) != 0; }

private:
    std::wstring m_work;
    std::wstring m_path;
    bool m_mounted = false;
    std::string m_output;
};

} // namespace

TEST(ConsoleAppenderTest, WritesLinesUnchangedToItsStream)
{
    std::wostringstream stream;
    ConsoleAppender appender(stream);
    EXPECT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
    EXPECT_EQ(appender.write(L"one"), 0);
    EXPECT_EQ(appender.write(L"two\n"), 0);
    EXPECT_EQ(stream.str(), L"onetwo\n");
    EXPECT_TRUE(appender.owned());
    appender.close();
    appender.write(L"three");
    EXPECT_EQ(stream.str(), L"onetwo\nthree") << "close leaves the caller's stream alone";
}

TEST(Win32DebugAppenderTest, WritesLinesUnchangedToTheDebugger)
{
    DebugOutputCapture capture;
    Win32DebugAppender appender;
    EXPECT_TRUE(appender.open(Tavrin::OPEN_APPEND));
    EXPECT_EQ(appender.write(L"first"), 0);
    EXPECT_EQ(appender.write(L"中文 second"), 0);
    EXPECT_TRUE(appender.owned());
    EXPECT_EQ(capture.Texts(), (std::vector<std::wstring>{L"first", L"中文 second"}));
}

TEST(FileAppenderTest, WritesInTheUsersCodePage)
{
    TempFolder folder;
    const std::wstring path = folder / L"app.log";
    FileAppender appender(path, 1000, false);
    ASSERT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
    appender.write(L"录音已停止 ");
    appender.write(L"plain");
    appender.close();
    EXPECT_EQ(TempFolder::Contents(path), InCodePage(L"录音已停止 ") + "plain");
}

// Text mode, as for any text file of this platform: a line break is written as CR LF.
TEST(FileAppenderTest, LineBreaksBecomeCrLf)
{
    TempFolder folder;
    const std::wstring path = folder / L"app.log";
    FileAppender appender(path, 1000, false);
    ASSERT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
    appender.write(L"a\n");
    appender.write(L"b\n");
    appender.close();
    EXPECT_EQ(TempFolder::Contents(path), "a\r\nb\r\n");
}

// One character that the code page cannot hold must not silence the rest of the log.
TEST(FileAppenderTest, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    TempFolder folder;
    const std::wstring path = folder / L"app.log";
    FileAppender appender(path, 1000, false);
    ASSERT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
    appender.write(L"smile \U0001F600 lone \xD800 end;");
    appender.write(L"next");
    appender.close();
    const std::string contents = TempFolder::Contents(path);
    EXPECT_TRUE(std::regex_match(contents, std::regex("smile \\?+ lone \\? end;next")))
        << contents;
}

// A character beyond U+FFFF is two UTF-16 units: wherever a line puts them, also where a
// writer working in blocks of a power of two would part them, the character is written as
// the code page writes it.
TEST(FileAppenderTest, CharactersBeyondU10000SurviveAnyPositionInALine)
{
    for (size_t before : {510, 511, 512, 4095, 8190, 8191, 8192, 16383}) {
        SCOPED_TRACE(before);
        TempFolder folder;
        const std::wstring path = folder / L"app.log";
        FileAppender appender(path, 1000000, false);
        ASSERT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
        const std::wstring line = std::wstring(before, L'a') + L"\U0001F600bbb";
        appender.write(line);
        appender.write(L"next");
        appender.close();
        const std::string contents = TempFolder::Contents(path);
        const std::string expected = InCodePage(line) + "next";
        EXPECT_TRUE(contents == expected) << "after the a's: \"" << contents.substr(std::min(before, contents.size()))
                                          << "\" instead of \"" << expected.substr(before) << "\"";
    }
}

TEST(FileAppenderTest, WriteBeforeOpenOrAfterCloseDoesNothing)
{
    TempFolder folder;
    const std::wstring path = folder / L"app.log";
    FileAppender appender(path, 1000, true);
    EXPECT_EQ(appender.write(L"early"), 0);
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{});
    ASSERT_TRUE(appender.open(Tavrin::OPEN_APPEND));
    appender.write(L"kept");
    appender.close();
    EXPECT_EQ(appender.write(L"late"), 0);
    EXPECT_EQ(TempFolder::Contents(path), "kept");
}

TEST(FileAppenderTest, OpeningAgainStartsOver)
{
    TempFolder folder;
    const std::wstring path = folder / L"app.log";
    FileAppender appender(path, 1000, false);
    ASSERT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
    appender.write(L"a");
    ASSERT_TRUE(appender.open(Tavrin::OPEN_APPEND));
    appender.write(L"b");
    ASSERT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
    appender.write(L"c");
    appender.close();
    EXPECT_EQ(TempFolder::Contents(path), "c");
}

// A file grown past the limit and opened again with a type that does not count the existing
// size: the next line still goes to the base file.
TEST(FileAppenderTest, OpeningAgainWithoutCountingForgetsTheEarlierSize)
{
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        TempFolder folder;
        const std::wstring path = folder / L"app.log";
        FileAppender appender(path, 100, true);
        ASSERT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
        for (wchar_t mark : std::wstring(L"ABCD"))
            appender.write(Line(mark));
        ASSERT_TRUE(appender.open(static_cast<OpenType>(type)));
        appender.write(Line('x'));
        appender.close();
        EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"app.log"});
        const std::string before = type == 1 ? "" : Narrow(Line('A') + Line('B') + Line('C') + Line('D'));
        EXPECT_EQ(TempFolder::Contents(path), before + Narrow(Line('x')));
    }
}

TEST(FileAppenderTest, OpenFailsInAMissingFolder)
{
    TempFolder folder;
    FileAppender appender(folder / L"missing\\app.log", 100, true);
    EXPECT_FALSE(appender.open(Tavrin::OPEN_APPEND));
    EXPECT_FALSE(appender.open(Tavrin::OPEN_TRUNCATE));
    EXPECT_EQ(appender.write(L"x"), 0);
}

struct OpenCase {
    const char* name;
    int type;
    std::string afterFirst;
    bool secondRotates;
};

class FileAppenderOpen : public ::testing::TestWithParam<OpenCase> {};

// An existing 500-byte file, limit 100, rotation on.
TEST_P(FileAppenderOpen, ExistingFileCountsAsTheTypeSays)
{
    const OpenCase& c = GetParam();
    TempFolder folder;
    const std::wstring path = folder / L"app.log";
    const std::string existing(500, 'e');
    TempFolder::Write(path, existing);

    FileAppender appender(path, 100, true);
    ASSERT_TRUE(appender.open(static_cast<OpenType>(c.type)));
    appender.write(Line('1'));
    EXPECT_EQ(TempFolder::Contents(path), c.afterFirst);
    appender.write(Line('2'));
    appender.close();

    const std::vector<std::wstring> names = folder.Names();
    const size_t expectedFiles = 1 + (c.afterFirst == existing) + c.secondRotates;
    ASSERT_EQ(names.size(), expectedFiles);
    if (expectedFiles > 1) {
        ASSERT_EQ(names[0], L"app.log");
        ExpectRotatedName(names[1], L"app", L".log", 1);
        EXPECT_EQ(TempFolder::Contents(folder / names[1]),
                  c.afterFirst == existing ? Narrow(Line('1') + Line('2')) : Narrow(Line('2')));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, FileAppenderOpen,
    ::testing::Values(
        // the existing size counts: the first line already goes to a new file
        OpenCase{"append", 0, std::string(500, 'e'), false},
        // emptied; 30 bytes stay under the limit
        OpenCase{"truncate", 1, Narrow(Line('1')), false},
        // appended without counting; afterwards the position is the full size
        OpenCase{"other", 2, std::string(500, 'e') + Narrow(Line('1')), true}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

// A file of more than 4 GiB, as a long-running program's log becomes, limit 100: its size
// counts whole, not what is left of it in 32 bits. Opened to append, the first line already
// goes to a new file; opened without counting, the first line's position is the full size
// and the second line goes to a new file.
TEST(FileAppenderTest, FileBeyondFourGibibytesCountsWhole)
{
    for (int type : {0, 2}) {
        SCOPED_TRACE(type);
        TempFolder folder;
        const std::wstring path = folder / L"app.log";
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                        nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size;
        size.QuadPart = (1LL << 32) + 10; // sparse: it takes no room on the disk
        const bool grown = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
        CloseHandle(file);
        ASSERT_TRUE(grown);

        FileAppender appender(path, 100, true);
        ASSERT_TRUE(appender.open(static_cast<OpenType>(type)));
        appender.write(Line('1'));
        appender.write(Line('2'));
        appender.close();

        const std::vector<std::wstring> names = folder.Names();
        ASSERT_EQ(names.size(), 2u);
        ExpectRotatedName(names[1], L"app", L".log", 1);
        EXPECT_EQ(TempFolder::Contents(folder / names[1]), Narrow(type == 0 ? Line('1') + Line('2') : Line('2')));
    }
}

TEST(FileAppenderTest, RotatesPastTheLimitAndLeavesTheBaseFileAlone)
{
    TempFolder folder;
    const std::wstring path = folder / L"app.log";
    FileAppender appender(path, 100, true);
    ASSERT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
    for (wchar_t mark : std::wstring(L"ABCDEFGH"))
        appender.write(Line(mark));
    appender.close();

    // 4 lines make 120 bytes, above 100: the 5th line starts file 1, which fills the same way.
    const std::vector<std::wstring> names = folder.Names();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], L"app.log");
    EXPECT_EQ(TempFolder::Contents(path), Narrow(Line('A') + Line('B') + Line('C') + Line('D')));
    ExpectRotatedName(names[1], L"app", L".log", 1);
    EXPECT_EQ(TempFolder::Contents(folder / names[1]),
              Narrow(Line('E') + Line('F') + Line('G') + Line('H')));
}

// With limit 0 every line after the first changes file, many within one second: the counter
// keeps the names apart.
TEST(FileAppenderTest, CounterSeparatesChangesWithinOneSecond)
{
    TempFolder folder;
    const std::wstring path = folder / L"app.log";
    FileAppender appender(path, 0, true);
    ASSERT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
    for (wchar_t mark : std::wstring(L"abcde"))
        appender.write(std::wstring(1, mark));
    appender.close();

    const std::vector<std::wstring> names = folder.Names();
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(TempFolder::Contents(path), "a");
    std::vector<std::string> rotated;
    for (int counter = 1; counter <= 4; ++counter) {
        const std::wregex pattern(L"app_\\d{8}_\\d{6}_" + std::to_wstring(counter) + L"\\.log");
        for (const std::wstring& name : names) {
            if (std::regex_match(name, pattern))
                rotated.push_back(TempFolder::Contents(folder / name));
        }
    }
    EXPECT_EQ(rotated, (std::vector<std::string>{"b", "c", "d", "e"}));
}

// Two appenders on one base name change file within the same second: each takes a name of
// its own, and no rotated file is emptied by the other.
TEST(FileAppenderTest, AppendersOnOneBaseNameKeepEachOthersFiles)
{
    TempFolder folder;
    const std::wstring path = folder / L"app.log";
    FileAppender first(path, 0, true);
    FileAppender second(path, 0, true);
    ASSERT_TRUE(first.open(Tavrin::OPEN_TRUNCATE));
    ASSERT_TRUE(second.open(Tavrin::OPEN_APPEND));
    for (const wchar_t* round : {L"1", L"2", L"3"}) {
        first.write(L"a" + std::wstring(round));
        second.write(L"b" + std::wstring(round));
    }
    first.close();
    second.close();

    EXPECT_EQ(AllContents(folder, folder.Path()),
              (std::vector<std::string>{"a1b1", "a2", "a3", "b2", "b3"}));
}

// A file system without room for a single new file: the rotated file cannot be made, and
// the lines go on into the current file.
TEST(FileAppenderTest, RotationThatCannotMakeItsFileKeepsTheCurrentOne)
{
    TempFolder folder;
    SmallDisk disk(folder, "size=64k,nr_inodes=2");
    ASSERT_TRUE(disk.Mounted()) << disk.Output();
    const std::wstring path = disk.Path() + L"app.log";
    FileAppender appender(path, 100, true);
    ASSERT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        const wchar_t mark = static_cast<wchar_t>(L'A' + i % 26);
        appender.write(Line(mark));
        expected += Narrow(Line(mark));
    }
    appender.close();

    EXPECT_EQ(folder.Names(disk.Path()), std::vector<std::wstring>{L"app.log"});
    EXPECT_EQ(TempFolder::Contents(path), expected);
}

// A 16 KiB disk of its own, and an appender (rotating or not) that has opened app.log on it.
class FileAppenderFullDisk : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(disk.Mounted()) << disk.Output();
        ASSERT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
    }

    TempFolder folder;
    SmallDisk disk{folder, "size=16k"};
    const std::wstring path = disk.Path() + L"app.log";
    FileAppender appender{path, 100000, GetParam()};
};

// A line written while the disk is full waits in the stream: once there is room again it
// arrives with the lines after it, in the same file, rotating or not.
TEST_P(FileAppenderFullDisk, LinesArriveAgainOnceThereIsRoom)
{
    ASSERT_TRUE(disk.Fill());
    appender.write(L"written while the disk is full\n");
    ASSERT_TRUE(disk.Free());
    std::string expected = "written while the disk is full\r\n";
    for (wchar_t mark : std::wstring(L"VWXYZ")) {
        appender.write(Line(mark) + L"\n");
        expected += Narrow(Line(mark)) + "\r\n";
    }
    appender.close();

    EXPECT_EQ(folder.Names(disk.Path()), std::vector<std::wstring>{L"app.log"});
    EXPECT_EQ(TempFolder::Contents(path), expected);
}

// The disk fills in the middle of a line (the file's last block has room for its first part):
// the part that fitted stays, and once there is room the rest follows it and the lines after
// it; no byte is written twice.
TEST_P(FileAppenderFullDisk, PartOfALineThatFittedIsNotWrittenAgain)
{
    appender.write(L"LINE-ONE ");
    ASSERT_TRUE(disk.Fill());
    std::wstring longLine;
    std::string expected = "LINE-ONE ";
    for (int i = 0; i < 200; ++i) {
        longLine += L"written while the disk is full " + std::to_wstring(i) + L"\n";
        expected += "written while the disk is full " + std::to_string(i) + "\r\n";
    }
    appender.write(longLine);
    appender.write(L"SECOND\n");
    const std::string partial = TempFolder::Contents(path);
    ASSERT_GT(partial.size(), 9u);
    ASSERT_LT(partial.size(), expected.size());
    EXPECT_EQ(partial, expected.substr(0, partial.size()));

    ASSERT_TRUE(disk.Free());
    appender.write(L"LAST\n");
    appender.close();
    expected += "SECOND\r\nLAST\r\n";
    EXPECT_EQ(folder.Names(disk.Path()), std::vector<std::wstring>{L"app.log"});
    EXPECT_EQ(TempFolder::Contents(path), expected);
}

INSTANTIATE_TEST_SUITE_P(RotateOrNot, FileAppenderFullDisk, ::testing::Bool());

// A disk that stays full cannot take all memory: once about a megabyte waits, further lines
// are dropped whole; what waited arrives in order once there is room.
TEST(FileAppenderTest, WhatWaitsForRoomIsBounded)
{
    TempFolder folder;
    SmallDisk disk(folder, "size=4m");
    ASSERT_TRUE(disk.Mounted()) << disk.Output();
    const std::wstring path = disk.Path() + L"app.log";
    FileAppender appender(path, 100000000, false);
    ASSERT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
    ASSERT_TRUE(disk.Fill());
    std::vector<std::string> lines;
    for (int i = 0; i < 24; ++i) {
        const std::wstring line = std::wstring(65535, static_cast<wchar_t>(L'a' + i)) + L";";
        appender.write(line);
        lines.push_back(Narrow(line));
    }
    ASSERT_TRUE(disk.Free());
    appender.write(L"end");
    appender.close();

    const std::string contents = TempFolder::Contents(path);
    const size_t kept = contents.size() / 65536;
    EXPECT_GE(kept, 16u) << "a megabyte waits";
    EXPECT_LT(kept, lines.size());
    std::string expected;
    for (size_t i = 0; i < kept && i < lines.size(); ++i)
        expected += lines[i];
    EXPECT_TRUE(contents == expected + "end") << "whole lines in order, then the last";
}

struct NameCase {
    const wchar_t* folder; // created inside the test folder when not empty
    const wchar_t* file;
    const wchar_t* stem;
    const wchar_t* extension;
};

class FileAppenderNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileAppenderNames, SuffixGoesBeforeTheFileNamesLastDot)
{
    const NameCase& c = GetParam();
    TempFolder folder;
    std::wstring where = folder.Path();
    if (*c.folder) {
        where = folder / c.folder + L"\\";
        ASSERT_TRUE(CreateDirectoryW(where.c_str(), nullptr));
    }
    FileAppender appender(where + c.file, 1, true);
    ASSERT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
    appender.write(L"first");
    appender.write(L"second");
    appender.close();

    const std::vector<std::wstring> names = folder.Names(where);
    ASSERT_EQ(names.size(), 2u);
    const std::wstring rotated = names[0] == c.file ? names[1] : names[0];
    ExpectRotatedName(rotated, c.stem, c.extension, 1);
    EXPECT_EQ(TempFolder::Contents(where + rotated), "second");
}

INSTANTIATE_TEST_SUITE_P(Paths, FileAppenderNames,
                         ::testing::Values(NameCase{L"", L"app.log", L"app", L".log"},
                                           NameCase{L"", L"app", L"app", L""},
                                           NameCase{L"", L"app.2026.txt", L"app\\.2026", L".txt"},
                                           NameCase{L"logs.d", L"app", L"app", L""},
                                           NameCase{L"logs.d", L"app.log", L"app", L".log"}));

TEST(FileAppenderTest, WithoutRotationTheFileGrowsPastTheLimit)
{
    TempFolder folder;
    const std::wstring path = folder / L"app.log";
    FileAppender appender(path, 10, false);
    ASSERT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
    for (int i = 0; i < 5; ++i)
        appender.write(Line('x'));
    appender.close();
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"app.log"});
    EXPECT_EQ(TempFolder::Contents(path).size(), 150u);
}

TEST(FileAppenderTest, OpenTruncateEmptiesAnExistingFile)
{
    TempFolder folder;
    const std::wstring path = folder / L"app.log";
    TempFolder::Write(path, "old content");
    FileAppender appender(path, 100, false);
    ASSERT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
    appender.close();
    EXPECT_EQ(TempFolder::Contents(path), "");
}

// Other processes may read the file while it is being written.
TEST(FileAppenderTest, OthersMayReadAndWriteTheOpenFile)
{
    TempFolder folder;
    const std::wstring path = folder / L"app.log";
    FileAppender appender(path, 100, false);
    ASSERT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
    appender.write(L"visible");
    HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    char bytes[16] = {};
    DWORD read = 0;
    ReadFile(other, bytes, sizeof bytes, &read, nullptr);
    CloseHandle(other);
    EXPECT_EQ(std::string(bytes, read), "visible");
}

// One appender shared by several threads: every line arrives whole.
TEST(FileAppenderTest, ThreadsShareOneAppender)
{
    TempFolder folder;
    const std::wstring path = folder / L"app.log";
    FileAppender appender(path, 2000, true);
    ASSERT_TRUE(appender.open(Tavrin::OPEN_TRUNCATE));
    std::vector<std::thread> threads;
    for (wchar_t mark : std::wstring(L"WXYZ")) {
        threads.emplace_back([&appender, mark] {
            for (int i = 0; i < 200; ++i)
                appender.write(Line(mark));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    appender.close();

    std::string all;
    for (const std::wstring& name : folder.Names())
        all += TempFolder::Contents(folder / name);
    ASSERT_EQ(all.size(), 4u * 200 * 30);
    for (size_t at = 0; at < all.size(); at += 30)
        ASSERT_EQ(all.substr(at, 30), std::string(29, all[at]) + ";") << "line at " << at;
}
