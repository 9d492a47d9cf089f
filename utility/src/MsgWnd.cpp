#include "MsgWnd.h"

#include "Util.h"
#include "WindowMap.h"

namespace nsPlimsk {

namespace {

// Empty until the first window; emptied when the library unloads (DllMain).
WindowMap g_windows;

int RegisterMessage(const wchar_t* text)
{
    return static_cast<int>(RegisterWindowMessageW(text));
}

// Copies share the handle of a window that only its creator receives; only that object
// may close it.
bool IsRoutedTo(HWND window, const CMsgWnd* object)
{
    CMsgWnd* routed = nullptr;
    return window && g_windows.Lookup(window, routed) && routed == object;
}

} // namespace

WindowMap& TheWindowMap()
{
    return g_windows;
}

// Initialised while the library loads, before any caller can reach them.
const int CMsgWnd::m_nFtpTransAbortEvent = RegisterMessage(L"{A73307C1-EF0B-48e7-A38C-E4BDDB0EB881}");
const int CMsgWnd::m_nMainAppExitEvent = RegisterMessage(L"{2A44C1EC-9CF4-4292-B9E7-5DF9FB0F4E28}");
const int CMsgWnd::m_nUpdateMemFileListEvent = RegisterMessage(L"{C2071F27-5384-4128-9FFB-5EB15D49A901}");

CMsgWnd::CMsgWnd(wchar_t* className, HWND parent)
    : m_bFirst(false), m_bSecond(false), m_hParent(parent), m_hWnd(nullptr)
{
    m_hWnd = CUtil::CreateHideMsgWindow(&CMsgWnd::WndProc, className, parent);
    if (m_hWnd)
        g_windows.SetAt(m_hWnd, this);
}

CMsgWnd::CMsgWnd(const CMsgWnd& other)
    : m_bFirst(other.m_bFirst), m_bSecond(other.m_bSecond), m_hParent(other.m_hParent), m_hWnd(other.m_hWnd)
{
}

// An object that takes over another's window gives up its own: left open, that window
// would stay routed to this object and reach it after its destruction.
CMsgWnd& CMsgWnd::operator=(const CMsgWnd& other)
{
    if (m_hWnd != other.m_hWnd && IsRoutedTo(m_hWnd, this))
        SendMessageW(m_hWnd, WM_CLOSE, 0, 0);
    m_bFirst = other.m_bFirst;
    m_bSecond = other.m_bSecond;
    m_hParent = other.m_hParent;
    m_hWnd = other.m_hWnd;
    return *this;
}

// A copy closes nothing: the window is the original's, or, once the original is gone, the
// handle may belong to another window by now.
CMsgWnd::~CMsgWnd()
{
    if (!IsRoutedTo(m_hWnd, this))
        return;
    SendMessageW(m_hWnd, WM_CLOSE, 0, 0);
    g_windows.RemoveKey(m_hWnd);
}

LRESULT CMsgWnd::WalkMessage(UINT, WPARAM, LPARAM)
{
    return 1;
}

LRESULT CALLBACK CMsgWnd::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CMsgWnd* object = nullptr;
    if (g_windows.Lookup(window, object))
        object->WalkMessage(message, wParam, lParam);
    const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
    // A window destroyed before its object (closed by somebody else) leaves no stale entry
    // or handle behind: a later window with the same handle value must not reach this
    // object, and this object must not close that window.
    if (message == WM_NCDESTROY && object) {
        g_windows.RemoveKey(window);
        object->m_hWnd = nullptr;
    }
    return result;
}

} // namespace nsPlimsk
