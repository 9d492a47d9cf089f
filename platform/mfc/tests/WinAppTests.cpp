// The application object: names, the profile file, routing of commands, the end of the
// application with its main window, and the program entry point (a probe program).

#include <gtest/gtest.h>

#include <string>

#include "ModalDialogRunner.h"
#include "TempFolder.h"
#include "WindowTestIds.h"
#include "afxwin.h"

namespace {

// Tests the application object in two ways. The in-process tests build a CWinApp as a local, so
// the current application changes with its scope, and check what it does to globals, the profile
// file, a dialog's commands and the message queue. What takes a whole program, from entry point to
// library unload, runs in a probe started by RunProbe, whose exit code is the result. ReadIni
// reads the file through Windows itself, with a default that tells a missing entry from an empty
// one.
std::wstring ReadIni(const std::wstring& file, const wchar_t* section, const wchar_t* entry)
{
    wchar_t text[8192] = {};
    GetPrivateProfileStringW(section, entry, L"<none>", text, 8192, file.c_str());
    return text;
}

TEST(WinApp, NamesComeFromTheProgramUnlessGiven)
{
    {
        CWinApp app;
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_STREQ(app.m_pszExeName, L"LarkAfxTests");
        EXPECT_STREQ(app.m_pszAppName, L"LarkAfxTests");
        EXPECT_STREQ(app.m_pszProfileName, L"LarkAfxTests.INI");
        EXPECT_EQ(AfxGetMainWnd(), nullptr);
    }
    {
        CWinApp app(L"Larkdeck");
        EXPECT_STREQ(AfxGetAppName(), L"Larkdeck");
    }
    // The inner scopes have destroyed both objects by now, so the name below is found without an
    // application.
    EXPECT_EQ(AfxGetApp(), nullptr);
    EXPECT_STREQ(AfxGetAppName(), L"LarkAfxTests");
}

TEST(WinApp, ProfileStringsGoToTheProfileFile)
{
    TempFolder folder;
    const std::wstring file = folder / L"app.ini";
    CWinApp app;
    // A full path matters here: Windows looks for a bare profile name in its own directory.
    app.m_pszProfileName = file.c_str();

    EXPECT_TRUE(app.WriteProfileString(L"Link", L"Visited", L"http://example.org/a"));
    EXPECT_EQ(ReadIni(file, L"Link", L"Visited"), L"http://example.org/a");
    EXPECT_EQ(app.GetProfileString(L"Link", L"Visited"), L"http://example.org/a");
    EXPECT_EQ(app.GetProfileString(L"Link", L"Missing", L"fallback"), L"fallback");
    EXPECT_EQ(app.GetProfileString(L"Link", L"Missing"), L"");

    // Long enough to show a read that cuts the value at a small fixed buffer.
    const std::wstring longValue(3000, L'v');
    EXPECT_TRUE(app.WriteProfileString(L"Link", L"Long", longValue.c_str()));
    EXPECT_EQ(app.GetProfileString(L"Link", L"Long").str(), longValue);

    // A null value removes the entry, so ReadIni falls back to its default.
    EXPECT_TRUE(app.WriteProfileString(L"Link", L"Visited", nullptr));
    EXPECT_EQ(ReadIni(file, L"Link", L"Visited"), L"<none>");
}

class CommandApp : public CWinApp {
public:
    int commands = 0;

protected:
    afx_msg void OnAppCommand() { ++commands; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CommandApp, CWinApp)
    ON_COMMAND(0x8123, &CommandApp::OnAppCommand)
END_MESSAGE_MAP()

TEST(WinApp, CommandsADialogLeavesGoToTheApplication)
{
    CommandApp app;
    CDialog dialog(IDD_PLAIN);
    ModalDialogRunner runner;
    runner.Run(dialog, [&](HWND hDlg) {
        SendMessageW(hDlg, WM_COMMAND, 0x8123, 0);
        SendMessageW(hDlg, WM_COMMAND, 0x7123, 0);  // not a command id: not routed
        // SendMessageW returns only after the command is handled, so both are done before the
        // dialog ends.
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(app.commands, 1);
}

TEST(WinApp, DestroyingTheMainWindowEndsTheApplication)
{
    CWinApp app;
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, L"main", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    app.m_pMainWnd = &main;
    EXPECT_EQ(AfxGetMainWnd(), &main);
    EXPECT_TRUE(main.DestroyWindow());
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    MSG msg;
    // PM_REMOVE also takes the quit message off this thread's queue, where it would end the next
    // message loop.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
}

// Returns the program's exit code, 0xFFFFFFFF when it cannot start, or 0xFFFFFFFE when it is still
// running after 30 seconds and gets terminated.
DWORD RunProbe(const wchar_t* program, const std::wstring& arguments)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring command = path;
    // The probe is taken from the test program's own folder: C:\t\LarkAfxTests.exe gives
    // "C:\t\LarkAfxEntryProbe.exe", quoted in case of spaces.
    command = L"\"" + command.substr(0, command.find_last_of(L"\\/") + 1) + program + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write to the command line, hence the mutable buffer.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFE;
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 0xFFFFFFFD);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

TEST(WinApp, EntryPointRunsTheApplicationObject)
{
    // The probe adds ExitInstance's result to 40, so that result must be 0.
    EXPECT_EQ(RunProbe(L"LarkAfxEntryProbe.exe", L"\"arg one\" two"), 40u);
    EXPECT_EQ(RunProbe(L"LarkAfxEntryProbe.exe", L"--fail-init"), 41u);
    EXPECT_EQ(RunProbe(L"LarkAfxEntryProbe.exe", L"other"), 42u);
    EXPECT_EQ(RunProbe(L"LarkAfxEntryProbe.exe", L"--dialog"), 45u);
}

// The insert-after values (wndBottom and the others) look their handles up as the library
// unloads: the handle map must still be there, also when it holds an object then.
TEST(WinApp, LibraryUnloadsWithAWindowObjectStillAttached)
{
    EXPECT_EQ(RunProbe(L"LarkAfxUnloadProbe.exe", L""), 0u);
}

} // namespace
