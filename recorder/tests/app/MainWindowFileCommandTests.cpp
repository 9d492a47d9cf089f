// The path row's file commands: "..." with the real open-file dialog, driven as a user would
// (the file name typed into its name box, then OK or Cancel), and "转到" with the shell's
// folder window replaced by a recorder of what it was asked to show.

#include <gtest/gtest.h>

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <mutex>
#include <string>
#include <vector>

#include "MainWindowSession.h"
#include "MessageBoxRecorder.h"
#include "ProgramFolderFiles.h"
#include "ShellOpenFolder.h"
#include "TempFolder.h"

namespace {

// The open-file dialog's file name box.
const int kFileNameBox = 0x47C;

HWND FindOwnedDialog(HWND owner)
{
    struct Search {
        HWND owner;
        HWND found;
    } search = {owner, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            wchar_t className[16] = {};
            GetClassNameW(window, className, 16);
            if (wcscmp(className, L"#32770") == 0 && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == s->owner) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForOpenDialog(HWND owner)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 15000) {
        if (HWND dialog = FindOwnedDialog(owner))
            return dialog;
        Sleep(50);
    }
    return nullptr;
}

// Presses "...", then in the dialog that opens picks file (OK) or, when file is empty,
// cancels. Gives the folder the dialog opened in, and waits until the dialog has gone.
std::wstring Browse(MainWindowSession& window, const std::wstring& file)
{
    PostMessageW(window.Control(IDC_BROWSE), BM_CLICK, 0, 0);
    const HWND dialog = WaitForOpenDialog(window.Window());
    if (!dialog) {
        ADD_FAILURE() << "the open-file dialog did not open";
        return std::wstring();
    }
    wchar_t folder[MAX_PATH] = {};
    SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
    if (file.empty()) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    } else {
        SetDlgItemTextW(dialog, kFileNameBox, file.c_str());
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
    const DWORD start = GetTickCount();
    while (IsWindow(dialog) && GetTickCount() - start < 10000)
        Sleep(20);
    EXPECT_FALSE(IsWindow(dialog));
    // The handler has returned once the window answers again.
    window.OnUi([] {});
    return folder;
}

std::wstring CurrentFile(MainWindowSession& window)
{
    return window.OnUi([&] { return std::wstring(window.Dialog().m_currentFile); });
}

std::wstring WithoutTrailingSlash(std::wstring path)
{
    if (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path;
}

// What the folder window was asked to show.
struct ShownItem {
    std::wstring path;
    UINT count;
    bool items;
    DWORD flags;
};
std::mutex g_shownMutex;
std::vector<ShownItem> g_shown;

HRESULT WINAPI RecordShownItem(PCIDLIST_ABSOLUTE folder, UINT count, PCUITEMID_CHILD_ARRAY items, DWORD flags)
{
    wchar_t path[MAX_PATH] = {};
    SHGetPathFromIDListW(folder, path);
    std::lock_guard<std::mutex> hold(g_shownMutex);
    g_shown.push_back({path, count, items != nullptr, flags});
    return S_OK;
}

class ShellFolderRecorder {
public:
    ShellFolderRecorder() : m_previous(ReplaceOpenFolderAndSelect(&RecordShownItem)) { Take(); }
    ~ShellFolderRecorder() { ReplaceOpenFolderAndSelect(m_previous); }
    std::vector<ShownItem> Take()
    {
        std::lock_guard<std::mutex> hold(g_shownMutex);
        std::vector<ShownItem> shown;
        shown.swap(g_shown);
        return shown;
    }

private:
    OpenFolderAndSelectFunction m_previous;
};

} // namespace

// A picked file becomes the file Play plays and is written into "cfg.ini" as its folder
// and name with their lengths, in that order, each key deleted first (so stale keys in
// another order end up in this one, and other sections stay). The dialog opens in the
// saved folder when there is one, else in the program folder.
TEST(MainWindowBrowse, APickedFileIsWrittenIntoCfgIniAndPlayedNext)
{
    MessageBoxRecorder boxes;
    TempFolder folder;
    const std::wstring name = L"新歌 1.mp3";
    const std::wstring picked = folder / name;
    TempFolder::Write(picked, "any audio");
    struct Case {
        const char* what;
        std::string cfgBefore;
        std::wstring startFolder;
        std::vector<std::wstring> cfgAfter;
    };
    const std::string saved = "[Other]\r\nKeep=1\r\n[Record]\r\nSaveFile=old.mp3\r\nSaveFileLen=7\r\nSavePath=" +
                              Ansi(folder.Path()) + "\r\nSavePathLen=" + std::to_string(folder.Path().size()) + "\r\n";
    const std::vector<std::wstring> written = {L"SavePathLen=" + std::to_wstring(folder.Path().size()),
                                               L"SavePath=" + folder.Path(), L"SaveFileLen=" + std::to_wstring(name.size()),
                                               L"SaveFile=" + name};
    std::vector<std::wstring> fresh = {L"[Record]"};
    fresh.insert(fresh.end(), written.begin(), written.end());
    std::vector<std::wstring> rewritten = {L"[Other]", L"Keep=1", L"[Record]"};
    rewritten.insert(rewritten.end(), written.begin(), written.end());
    const Case cases[] = {
        {"no cfg.ini", "", MainWindowSession::ProgramFolder(), fresh},
        {"keys saved before", saved, folder.Path(), rewritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolderFiles files;
        if (!c.cfgBefore.empty())
            ProgramFolderFiles::WriteCfg(c.cfgBefore);
        MainWindowSession window;
        ASSERT_TRUE(window.WaitForStartupPath());
        const std::wstring pathBox = window.Text(window.Control(IDC_SAVE_PATH));

        EXPECT_EQ(WithoutTrailingSlash(Browse(window, picked)), WithoutTrailingSlash(c.startFolder));
        EXPECT_EQ(CurrentFile(window), picked);
        EXPECT_EQ(ProgramFolderFiles::CfgLines(), c.cfgAfter);
        // The path box, the next recording's output, is left as it was.
        EXPECT_EQ(window.Text(window.Control(IDC_SAVE_PATH)), pathBox);
        EXPECT_TRUE(boxes.Texts().empty());
    }
}

TEST(MainWindowBrowse, CancelChangesNothing)
{
    MessageBoxRecorder boxes;
    TempFolder folder;
    for (const std::string& cfg : {std::string(), std::string("[Record]\r\nSavePathLen=3\r\nSavePath=C:\\\r\n")}) {
        SCOPED_TRACE(cfg.empty() ? "no cfg.ini" : "a cfg.ini");
        ProgramFolderFiles files;
        if (!cfg.empty())
            ProgramFolderFiles::WriteCfg(cfg);
        MainWindowSession window;
        ASSERT_TRUE(window.WaitForStartupPath());
        const std::wstring before = CurrentFile(window);
        Browse(window, std::wstring());
        EXPECT_EQ(CurrentFile(window), before);
        ProgramFolderFiles::ExpectCfg(cfg);
        EXPECT_TRUE(boxes.Texts().empty());
    }
}

// "转到" makes the path box's text the file Play plays and shows, in the shell's folder
// window, the file when it exists, else its folder (selected in the folder above); a path
// the shell cannot turn into an item shows nothing.
TEST(MainWindowGoToFolder, ShowsTheFileOrItsFolder)
{
    MessageBoxRecorder boxes;
    ProgramFolderFiles files;
    ShellFolderRecorder shell;
    TempFolder folder;
    const std::wstring existing = folder / L"录音 2.mp3";
    TempFolder::Write(existing, "audio");
    struct Case {
        const char* what;
        std::wstring pathBox;
        std::vector<std::wstring> shown;
    };
    const Case cases[] = {
        {"an existing file", existing, {existing}},
        {"a missing file", folder / L"missing.mp3", {WithoutTrailingSlash(folder.Path())}},
        {"a file in a missing folder", folder / L"gone\\missing.mp3", {}},
    };
    MainWindowSession window;
    ASSERT_TRUE(window.WaitForStartupPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetWindowTextW(window.Control(IDC_SAVE_PATH), c.pathBox.c_str());
        SendMessageW(window.Control(IDC_GOTO_FOLDER), BM_CLICK, 0, 0);
        EXPECT_EQ(CurrentFile(window), c.pathBox);
        const std::vector<ShownItem> shown = shell.Take();
        ASSERT_EQ(shown.size(), c.shown.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].path, c.shown[i]);
            EXPECT_EQ(shown[i].count, 0u);
            EXPECT_FALSE(shown[i].items);
            EXPECT_EQ(shown[i].flags, 0u);
        }
    }
    EXPECT_TRUE(boxes.Texts().empty());
}
