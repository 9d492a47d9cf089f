// The two ends of the main window's life: the output path the start-up worker proposes from
// "cfg.ini", the path written back when the window closes, and closing the window at any
// moment of start-up.

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "MainWindowSession.h"
#include "MessageBoxRecorder.h"
#include "ProgramFolderFiles.h"
#include "ScriptedMixer.h"
#include "TempFolder.h"

namespace {

std::string Cfg(const std::string& pathLen, const std::wstring& path, const std::string& fileLen, const std::wstring& file)
{
    return "[Record]\r\nSavePathLen=" + pathLen + "\r\nSavePath=" + Ansi(path) + "\r\nSaveFileLen=" + fileLen +
           "\r\nSaveFile=" + Ansi(file) + "\r\n";
}

std::string Length(const std::wstring& text)
{
    return std::to_string(text.size());
}

std::vector<std::wstring> WrittenLines(const std::wstring& folder, const std::wstring& file)
{
    return {L"[Record]", L"SavePathLen=" + std::to_wstring(folder.size()), L"SavePath=" + folder,
            L"SaveFileLen=" + std::to_wstring(file.size()), L"SaveFile=" + file};
}

struct StartupView {
    std::wstring pathBox, currentFile, startupPath;
};

StartupView OpenAndRead(MainWindowSession& window)
{
    EXPECT_TRUE(window.WaitForStartupPath());
    return window.OnUi([&] {
        return StartupView{window.Text(window.Control(IDC_SAVE_PATH)), std::wstring(window.Dialog().m_currentFile),
                           std::wstring(window.Dialog().m_startupPath)};
    });
}

size_t ThreadsOfThisProcess()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    size_t count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

// A machine with no recording device whose device list takes a while to read, so that the
// start-up worker is still scanning when the window closes; counts the scans that ended.
class SlowlyListedDevices : public ScriptedMixer {
public:
    static const DWORD kListingMs = 1500;

    UINT WaveInGetNumDevs() override
    {
        Sleep(kListingMs);
        ++m_listed;
        return ScriptedMixer::WaveInGetNumDevs();
    }
    int Listed() const { return m_listed; }

private:
    std::atomic<int> m_listed{0};
};

} // namespace

// What the path box shows at start-up, as "cfg.ini" has it.
TEST(Startup, ProposesTheSavedPathWhenItsFileExistsElseTheDefault)
{
    MessageBoxRecorder boxes;
    TempFolder folder;
    const std::wstring saved = folder / L"a.mp3";
    TempFolder::Write(saved, "audio");
    const std::wstring fallback = ProgramFolderFiles::DefaultOutput();
    const std::wstring t = folder.Path();
    struct Case {
        const char* what;
        std::string cfg; // empty: no cfg.ini
        std::wstring proposed;
    };
    const Case cases[] = {
        {"first start, no cfg.ini", "", fallback},
        {"a saved path whose file exists", Cfg(Length(t), t, "5", L"a.mp3"), saved},
        {"a stale path", Cfg(Length(t), t, "8", L"gone.mp3"), fallback},
        {"SavePathLen 3 cuts the folder to a drive", Cfg("3", t, "5", L"a.mp3"), fallback},
        {"SavePathLen cuts a longer folder to an existing one", Cfg(Length(t), t + L"sub\\", "5", L"a.mp3"), saved},
        {"SaveFileLen cuts the name", Cfg(Length(t), t, "5", L"a.mp3.old"), saved},
        // A length that is negative or no number reads its value as empty: only SaveFile,
        // here a whole path, is left.
        {"a negative SavePathLen", Cfg("-5", t + L"x\\", Length(saved), saved), saved},
        {"a SavePathLen that is no number", Cfg("abc", t + L"x\\", Length(saved), saved), saved},
        // At most four digits are read: 9999 characters, the whole folder.
        {"a huge SavePathLen", Cfg("99999999", t, "5", L"a.mp3"), saved},
        {"keys missing: the program folder and \"录音.mp3\"", "[Record]\r\n", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolderFiles files;
        if (!c.cfg.empty())
            ProgramFolderFiles::WriteCfg(c.cfg);
        MainWindowSession window;
        const StartupView view = OpenAndRead(window);
        EXPECT_EQ(view.pathBox, c.proposed);
        EXPECT_EQ(view.currentFile, c.proposed);
        EXPECT_EQ(view.startupPath, c.proposed);
        ASSERT_TRUE(window.Close());
        // Closed with the proposed path unchanged: "cfg.ini" is left as it was.
        ProgramFolderFiles::ExpectCfg(c.cfg);
    }
    EXPECT_TRUE(boxes.Texts().empty());
}

// What closing the window writes: a changed, non-empty path box (letter case counts) as its
// folder and name with their lengths; the next start proposes it once its file exists.
TEST(Shutdown, WritesAChangedPathIntoCfgIni)
{
    MessageBoxRecorder boxes;
    TempFolder folder;
    const std::wstring defaultPath = ProgramFolderFiles::DefaultOutput();
    std::wstring upperCase = defaultPath;
    std::transform(upperCase.begin(), upperCase.end(), upperCase.begin(), [](wchar_t c) { return towupper(c); });
    ASSERT_NE(upperCase, defaultPath);
    const std::wstring programFolder = MainWindowSession::ProgramFolder();
    std::wstring upperFolder = programFolder;
    std::transform(upperFolder.begin(), upperFolder.end(), upperFolder.begin(), [](wchar_t c) { return towupper(c); });
    // One character more than a path may have: it is not saved cut short.
    const std::wstring tooLong = folder.Path() + std::wstring(MAX_PATH - folder.Path().size() - 4, L'a') + L".mp3";
    struct Case {
        const char* what;
        std::wstring pathBox;
        std::vector<std::wstring> cfg; // empty: no cfg.ini
    };
    const Case cases[] = {
        {"another folder and name", folder / L"新歌.mp3", WrittenLines(folder.Path(), L"新歌.mp3")},
        {"a name the ANSI code page cannot hold", folder / L"노래 ♪.mp3", WrittenLines(folder.Path(), L"노래 ♪.mp3")},
        {"the same path in other letter case", upperCase, WrittenLines(upperFolder, upperCase.substr(upperFolder.size()))},
        {"the proposed path", defaultPath, {}},
        {"an empty path box", L"", {}},
        {"a path longer than a path may be", tooLong, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolderFiles files;
        MainWindowSession window;
        ASSERT_EQ(OpenAndRead(window).pathBox, defaultPath);
        SetWindowTextW(window.Control(IDC_SAVE_PATH), c.pathBox.c_str());
        ASSERT_TRUE(window.Close());
        EXPECT_EQ(ProgramFolderFiles::CfgExists(), !c.cfg.empty());
        EXPECT_EQ(ProgramFolderFiles::CfgLines(), c.cfg);
        if (c.cfg.empty() || c.pathBox == upperCase)
            continue;
        // Proposed again at the next start, once the file exists.
        TempFolder::Write(c.pathBox, "audio");
        MainWindowSession again;
        EXPECT_EQ(OpenAndRead(again).pathBox, c.pathBox);
    }
    EXPECT_TRUE(boxes.Texts().empty());
}

// A window closed before its start-up worker's proposal reached it leaves "cfg.ini" as it
// was: its path box still holds the placeholder, which nobody typed.
TEST(Shutdown, ClosingBeforeStartupProposedAPathLeavesCfgIniAsItWas)
{
    MessageBoxRecorder boxes;
    TempFolder folder;
    TempFolder::Write(folder / L"a.mp3", "audio");
    const struct {
        const char* what;
        std::string cfg; // empty: no cfg.ini
    } cases[] = {
        {"first start, no cfg.ini", ""},
        {"a saved path", Cfg(Length(folder.Path()), folder.Path(), "5", L"a.mp3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolderFiles files;
        if (!c.cfg.empty())
            ProgramFolderFiles::WriteCfg(c.cfg);
        MainWindowSession window{MainWindowSession::ClosedBeforeStartup()};
        ASSERT_TRUE(window.Close());
        ProgramFolderFiles::ExpectCfg(c.cfg);
    }
    EXPECT_TRUE(boxes.Texts().empty());
}

// A path typed over the placeholder before the start-up worker's proposal arrives is saved at
// close, whether the window closes before the proposal comes or after it; a proposal that
// comes keeps the typed path in the box.
TEST(Shutdown, APathTypedBeforeTheStartupProposalArrivesIsKeptAndSaved)
{
    MessageBoxRecorder boxes;
    TempFolder folder;
    const std::wstring saved = folder / L"a.mp3";
    TempFolder::Write(saved, "audio");
    const std::wstring typed = folder / L"typed.mp3";
    const struct {
        const char* what;
        bool closedAtOnce;
    } cases[] = {
        {"closed before the proposal arrives", true},
        {"closed after the proposal arrived", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolderFiles files;
        ProgramFolderFiles::WriteCfg(Cfg(Length(folder.Path()), folder.Path(), "5", L"a.mp3"));
        MainWindowSession window{MainWindowSession::TypedBeforeStartup{typed, c.closedAtOnce}};
        if (!c.closedAtOnce) {
            const StartupView view = OpenAndRead(window);
            EXPECT_EQ(view.pathBox, typed);
            EXPECT_EQ(view.startupPath, saved);
        }
        ASSERT_TRUE(window.Close());
        EXPECT_EQ(ProgramFolderFiles::CfgLines(), WrittenLines(folder.Path(), L"typed.mp3"));
    }
    EXPECT_TRUE(boxes.Texts().empty());
}

// The window closes at once at any moment of the start-up worker's work, nothing crashes,
// and no worker is left behind.
TEST(Shutdown, ClosingAtRandomMomentsOfStartupLeavesNoThreadBehind)
{
    MessageBoxRecorder boxes;
    ProgramFolderFiles files;
    {
        // Once through, so that the threads the system keeps for the process exist.
        MainWindowSession warmUp;
        ASSERT_TRUE(warmUp.WaitReady());
    }
    Sleep(1000);
    const size_t baseline = ThreadsOfThisProcess();

    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> delayMs(0, 1500);
    for (int round = 0; round < 20; ++round) {
        const int delay = round == 0 ? 0 : delayMs(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", closed after " + std::to_string(delay) + " ms");
        MainWindowSession window;
        Sleep(static_cast<DWORD>(delay));
        // The close may wait up to 10 s for the start-up worker of a loaded machine.
        ASSERT_TRUE(window.Close());
    }

    size_t threads = ThreadsOfThisProcess();
    const DWORD start = GetTickCount();
    while (threads > baseline && GetTickCount() - start < 30000) {
        Sleep(100);
        threads = ThreadsOfThisProcess();
    }
    std::cout << "threads of the process: " << baseline << " before the 20 windows, " << threads << " "
              << (GetTickCount() - start) << " ms after the last one closed" << std::endl;
    EXPECT_LE(threads, baseline);
    ProgramFolderFiles::ExpectCfg("");
    EXPECT_TRUE(boxes.Texts().empty());
}

// A window closed while its start-up worker still lists the devices is gone only once the
// worker has ended: the process may end right after, and nothing the worker uses goes first.
TEST(Shutdown, ClosingWaitsForAStartupWorkerStillListingDevices)
{
    MessageBoxRecorder boxes;
    ProgramFolderFiles files;
    SlowlyListedDevices devices;
    const int kWindows = 5;
    int opened = 0;
    for (; opened < kWindows; ++opened) {
        SCOPED_TRACE("window " + std::to_string(opened));
        MainWindowSession window;
        ASSERT_TRUE(window.Close());
        EXPECT_EQ(devices.Listed(), opened + 1) << "the window was gone before its start-up worker ended";
    }
    // A worker left running must not outlive the devices it lists.
    for (DWORD start = GetTickCount(); devices.Listed() < opened && GetTickCount() - start < 30000;)
        Sleep(100);
    EXPECT_EQ(devices.Listed(), opened);
    ProgramFolderFiles::ExpectCfg("");
    EXPECT_TRUE(boxes.Texts().empty());
}
