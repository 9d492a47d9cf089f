// CWinApp, the process-wide accessors and the program's life (AfxWinMain).

#include "AfxInternal.h"

#include <atomic>
#include <vector>

namespace {

std::atomic<CWinApp*> g_app{nullptr};
std::atomic<HINSTANCE> g_instance{nullptr};
std::atomic<HINSTANCE> g_resource{nullptr};

std::wstring ModulePath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A result equal to the buffer size means the path was cut off, so the buffer doubles,
        // from 260 to 520 and so on, until the path fits.
        if (length < path.size())
            return std::wstring(path.data(), length);
        path.resize(path.size() * 2);
    }
}

// The path without its extension, and the file name within it.
std::wstring WithoutExtension(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    const size_t dot = path.rfind(L'.');
    // A dot counts only after the last slash: "C:\v1.2\demo" stays whole, while "C:\v1.2\demo.exe"
    // loses ".exe".
    return dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) ? path.substr(0, dot) : path;
}

std::wstring FileName(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring AppTitleResource()
{
    const wchar_t* text = nullptr;
    // A buffer size of 0 makes LoadStringW store a pointer to the resource text itself. That text
    // need not end in a null, so the string is built from the returned length.
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), AFX_IDS_APP_TITLE,
                                     reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

} // namespace

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName)
{
    const std::wstring path = ModulePath();
    m_exeName = FileName(WithoutExtension(path));
    // The name comes from the argument, else from the title resource, else from the executable's
    // name.
    m_appName = lpszAppName != nullptr ? lpszAppName : AppTitleResource();
    if (m_appName.empty())
        m_appName = m_exeName;
    m_profileName = m_exeName + L".INI";
    m_helpPath = WithoutExtension(path) + L".HLP";
    // These pointers look into the strings above, so they are taken once the strings are final.
    // Changing one of the strings later means setting its pointer again.
    m_pszAppName = m_appName.c_str();
    m_pszExeName = m_exeName.c_str();
    m_pszProfileName = m_profileName.c_str();
    m_pszHelpFilePath = m_helpPath.c_str();
    // AfxWinMain finds the application through this pointer, so the object must be constructed
    // before AfxWinMain runs.
    g_app = this;
    AfxSetAppName(m_pszAppName);
}

CWinApp::~CWinApp()
{
    // Clears the pointer only if it still names this object, so a later application stays
    // registered. The exchange overwrites its first argument on failure, hence the local copy.
    CWinApp* self = this;
    if (g_app.compare_exchange_strong(self, nullptr))
        AfxSetAppName(nullptr);
}

BOOL CWinApp::InitApplication()
{
    return TRUE;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    // With no main window, nothing in OnNcDestroy would post the quit message, so it is posted
    // here to let the loop end.
    if (m_pMainWnd == nullptr)
        ::PostQuitMessage(0);
    for (;;) {
        const BOOL got = ::GetMessageW(&m_msgCur, nullptr, 0, 0);
        if (got == 0)
            break;
        if (got == -1)
            continue;
        if (!PreTranslateMessage(&m_msgCur)) {
            ::TranslateMessage(&m_msgCur);
            ::DispatchMessageW(&m_msgCur);
        }
    }
    return ExitInstance();
}

int CWinApp::ExitInstance()
{
    // After Run the last message is WM_QUIT, whose wParam is the code given to PostQuitMessage.
    return static_cast<int>(m_msgCur.wParam);
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg)
{
    return AfxWalkPreTranslateTree(m_pMainWnd->GetSafeHwnd(), pMsg);
}

void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd)
{
    ::WinHelpW(m_pMainWnd->GetSafeHwnd(), m_pszHelpFilePath, nCmd, dwData);
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue)
{
    return ::WritePrivateProfileStringW(lpszSection, lpszEntry, lpszValue, m_pszProfileName);
}

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault)
{
    const wchar_t* fallback = lpszDefault != nullptr ? lpszDefault : L"";
    std::vector<wchar_t> buffer(256);
    for (;;) {
        const DWORD length = ::GetPrivateProfileStringW(lpszSection, lpszEntry, fallback, buffer.data(),
                                                        static_cast<DWORD>(buffer.size()), m_pszProfileName);
        // A value that fills the buffer may have been cut off: with 256 characters, a length of
        // 255 leads to another read with 512, while 254 is accepted.
        if (length + 1 < buffer.size())
            return CString(buffer.data(), static_cast<int>(length));
        buffer.resize(buffer.size() * 2);
    }
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource));
}

HCURSOR CWinApp::LoadCursor(UINT nIDResource) const
{
    return ::LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource));
}

// Offers the request to the last active popup, such as an open dialog, then to the main window. A
// nonzero answer ends the search; otherwise the help file's finder opens.
void CWinApp::OnHelp()
{
    const HWND main = m_pMainWnd->GetSafeHwnd();
    if (main != nullptr) {
        const HWND popup = ::GetLastActivePopup(::GetAncestor(main, GA_ROOT));
        if (popup != nullptr && ::SendMessageW(popup, WM_COMMANDHELP, 0, 0))
            return;
        if (::SendMessageW(main, WM_COMMANDHELP, 0, 0))
            return;
    }
    WinHelp(0, HELP_FINDER);
}

CWinApp* AfxGetApp()
{
    return g_app;
}

CWnd* AfxGetMainWnd()
{
    CWinApp* app = g_app;
    return app == nullptr ? nullptr : app->m_pMainWnd;
}

HINSTANCE AfxGetInstanceHandle()
{
    const HINSTANCE instance = g_instance;
    return instance != nullptr ? instance : ::GetModuleHandleW(nullptr);
}

// Falls back from the resource module to the instance handle, and from there to the executable's
// module, so it also works before AfxWinInit. Setting a null resource handle restores this
// fallback.
HINSTANCE AfxGetResourceHandle()
{
    const HINSTANCE resource = g_resource;
    return resource != nullptr ? resource : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE hInstResource)
{
    g_resource = hInstResource;
}

BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE, LPTSTR lpCmdLine, int nCmdShow)
{
    g_instance = hInstance;
    CWinApp* app = g_app;
    if (app != nullptr) {
        app->m_hInstance = hInstance;
        app->m_lpCmdLine = lpCmdLine;
        app->m_nCmdShow = nCmdShow;
    }
    return TRUE;
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr || !AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow))
        return -1;
    // InitInstance is skipped when InitApplication fails. Either failure destroys a main window
    // that was already made and returns ExitInstance's code without entering the message loop.
    if (!app->InitApplication() || !app->InitInstance()) {
        if (app->m_pMainWnd != nullptr)
            app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}
