// A program built on the application object and the library's entry point, for the entry
// tests: its exit code says how far it got.
//   40  InitInstance made a main window, the message loop ran until that window was
//       destroyed, and ExitInstance ended the program;
//   41  InitInstance failed on request ("--fail-init") and ExitInstance ended the program;
//   42  the command line did not arrive as given ("arg one" two expected);
//   43  the instance handle is not the program's;
//   45  ("--dialog") InitInstance ran a dialog as the main window until it was ended with
//       IDOK, and returned FALSE; the destroyed dialog is no longer the main window.

#include "afxwin.h"

#include <cwchar>

#include "WindowTestIds.h"

namespace {

void CALLBACK EndMainDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    static_cast<CDialog*>(AfxGetMainWnd())->EndDialog(IDOK);
}

} // namespace

class EntryProbeApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        CWinApp::InitInstance();
        if (m_hInstance != GetModuleHandleW(nullptr) || AfxGetInstanceHandle() != m_hInstance)
            return Fail(43);
        if (wcscmp(m_lpCmdLine, L"--fail-init") == 0)
            return Fail(41);
        if (wcscmp(m_lpCmdLine, L"--dialog") == 0)
            return RunMainDialog();
        if (wcscmp(m_lpCmdLine, L"\"arg one\" two") != 0)
            return Fail(42);
        m_exitBase = 40;
        if (!m_window.CreateEx(0, nullptr, L"entry probe", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr))
            return Fail(44);
        m_pMainWnd = &m_window;
        m_window.PostMessage(WM_CLOSE);
        return TRUE;
    }
    int ExitInstance() override { return m_exitBase + CWinApp::ExitInstance(); }

private:
    BOOL RunMainDialog()
    {
        CDialog dialog(IDD_VISIBLE);
        m_pMainWnd = &dialog;
        SetTimer(nullptr, 0, 100, &EndMainDialog);
        const INT_PTR result = dialog.DoModal();
        return Fail(result == IDOK && m_pMainWnd == nullptr ? 45 : 46);
    }

    BOOL Fail(int code)
    {
        m_exitBase = code;
        return FALSE;
    }

    CWnd m_window;
    int m_exitBase = 0;
};

EntryProbeApp theApp;
