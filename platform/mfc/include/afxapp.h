#pragma once
// The application object and the process-wide accessors.
//
// A program defines one global object of a class derived from CWinApp and links the
// LarkAfxMain object library, whose WinMain calls AfxWinMain: InitInstance, then Run (the
// message loop) and ExitInstance; when InitInstance returns FALSE, ExitInstance at once.

#include <windows.h>
#include <string>
#include "afxexport.h"
#include "afxobj.h"
#include "afxstr.h"

class CWnd;

class LARKAFX_API CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // lpszAppName null: the string resource AFX_IDS_APP_TITLE (0xE000) of the program when
    // it has one, else the program's file name without its extension. The name becomes the
    // caption of AfxMessageBox.
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPTSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    LPCTSTR m_pszAppName = nullptr;
    // The program's file name without its extension.
    LPCTSTR m_pszExeName = nullptr;
    // The profile file: m_pszExeName with ".INI", without a folder, so Windows keeps it in
    // the Windows folder (MFC's default). A program may point it elsewhere.
    LPCTSTR m_pszProfileName = nullptr;
    // The program's path with ".HLP" in place of its extension.
    LPCTSTR m_pszHelpFilePath = nullptr;
    // The last message the application's loop took (Run).
    MSG m_msgCur = {};

    virtual BOOL InitApplication();
    virtual BOOL InitInstance();
    // The message loop: each message goes through PreTranslateMessage; ends with WM_QUIT
    // (also posted when the main window is destroyed) and returns ExitInstance().
    virtual int Run();
    // The exit code: wParam of the last message taken by Run (0 when Run never ran).
    virtual int ExitInstance();
    // Offers the message to the windows from its target up to the main window.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);

    // The profile: m_pszProfileName through the private-profile functions of Windows.
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);
    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);

    // Resources of the resource module (AfxGetResourceHandle).
    HICON LoadIcon(UINT nIDResource) const;
    HCURSOR LoadCursor(UINT nIDResource) const;

    // ID_HELP: asks the main window (WM_COMMANDHELP), then opens the help file's contents.
    afx_msg void OnHelp();

    DECLARE_MESSAGE_MAP()

private:
    std::wstring m_appName, m_exeName, m_profileName, m_helpPath;
};

// MFC's command id of Help and the message that asks a window for its help context.
#ifndef ID_HELP
#define ID_HELP 0xE146
#endif
#ifndef WM_COMMANDHELP
#define WM_COMMANDHELP 0x0365
#endif
#ifndef AFX_IDS_APP_TITLE
#define AFX_IDS_APP_TITLE 0xE000
#endif

LARKAFX_API CWinApp* AfxGetApp();
// The application's main window, null without an application.
LARKAFX_API CWnd* AfxGetMainWnd();
// The program's module unless AfxWinInit or AfxSetResourceHandle said otherwise.
LARKAFX_API HINSTANCE AfxGetInstanceHandle();
LARKAFX_API HINSTANCE AfxGetResourceHandle();
LARKAFX_API void AfxSetResourceHandle(HINSTANCE hInstResource);

// Records the instance, command line and show command in the application object.
LARKAFX_API BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);
// The program's life: AfxWinInit, InitApplication, InitInstance, then Run, or ExitInstance
// when InitInstance fails (after destroying a main window it left). Returns the exit code;
// -1 without an application object.
LARKAFX_API int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);
