// CSliderCtrl and CToolTipCtrl.

#include "afxwin.h"

namespace {

// Wraps the common controls' trackbar and tooltip windows. Both Create methods register the needed
// window classes first and then create the window through CWnd. The other calls are messages to
// m_hWnd, so a window must exist before them. Tooltip calls that concern one tool build their
// record in FillInToolInfo, so a tool is found again by the same pWnd and nIDTool it was added
// with.
void RegisterCommonControls(DWORD classes)
{
    INITCOMMONCONTROLSEX init = {sizeof(init), classes};
    ::InitCommonControlsEx(&init);
}

} // namespace

IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // This group holds the trackbar and the tooltip class alike; creating a window of an
    // unregistered class would fail.
    RegisterCommonControls(ICC_BAR_CLASSES);
    return CWnd::Create(TRACKBAR_CLASSW, nullptr, dwStyle, rect, pParentWnd, nID);
}

int CSliderCtrl::GetRangeMin() const
{
    return static_cast<int>(::SendMessageW(m_hWnd, TBM_GETRANGEMIN, 0, 0));
}

int CSliderCtrl::GetRangeMax() const
{
    return static_cast<int>(::SendMessageW(m_hWnd, TBM_GETRANGEMAX, 0, 0));
}

void CSliderCtrl::GetRange(int& nMin, int& nMax) const
{
    nMin = GetRangeMin();
    nMax = GetRangeMax();
}

void CSliderCtrl::SetRangeMin(int nMin, BOOL bRedraw)
{
    ::SendMessageW(m_hWnd, TBM_SETRANGEMIN, bRedraw, nMin);
}

void CSliderCtrl::SetRangeMax(int nMax, BOOL bRedraw)
{
    ::SendMessageW(m_hWnd, TBM_SETRANGEMAX, bRedraw, nMax);
}

void CSliderCtrl::SetRange(int nMin, int nMax, BOOL bRedraw)
{
    // Redraw is held back for the first end, so bRedraw takes effect once, when both ends are set.
    SetRangeMin(nMin, FALSE);
    SetRangeMax(nMax, bRedraw);
}

int CSliderCtrl::GetPos() const
{
    return static_cast<int>(::SendMessageW(m_hWnd, TBM_GETPOS, 0, 0));
}

void CSliderCtrl::SetPos(int nPos)
{
    ::SendMessageW(m_hWnd, TBM_SETPOS, TRUE, nPos);
}

void CSliderCtrl::SetTicFreq(int nFreq)
{
    ::SendMessageW(m_hWnd, TBM_SETTICFREQ, static_cast<WPARAM>(nFreq), 0);
}

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    RegisterCommonControls(ICC_BAR_CLASSES);
    // WS_POPUP is added whatever dwStyle holds, so pParentWnd owns the tooltip instead of
    // containing it.
    return CWnd::CreateEx(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, pParentWnd->GetSafeHwnd(), nullptr);
}

// The tool record without the fields newer tooltips added, which older common controls
// refuse, as MFC fills it.
void CToolTipCtrl::FillInToolInfo(TTTOOLINFOW& ti, CWnd* pWnd, UINT_PTR nIDTool) const
{
    // Callers pass an uninitialised record; clearing it leaves the rectangle and text zero unless
    // they set them.
    ti = TTTOOLINFOW();
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    const HWND hWnd = pWnd->GetSafeHwnd();
    // Id 0 makes the whole window the tool: uId carries its handle and hwnd its parent. Another
    // id, say 5, names an area inside pWnd: hwnd is pWnd's handle and uId is 5.
    if (nIDTool == 0) {
        ti.hwnd = ::GetParent(hWnd);
        ti.uFlags = TTF_IDISHWND;
        ti.uId = reinterpret_cast<UINT_PTR>(hWnd);
    } else {
        ti.hwnd = hWnd;
        ti.uId = nIDTool;
    }
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    TTTOOLINFOW ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    if (lpRectTool != nullptr)
        ti.rect = *lpRectTool;
    ti.lpszText = const_cast<LPWSTR>(lpszText);
    return static_cast<BOOL>(::SendMessageW(m_hWnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool)
{
    TTTOOLINFOW ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.lpszText = const_cast<LPWSTR>(lpszText);
    ::SendMessageW(m_hWnd, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

// Tooltip texts are at most 1024 characters.
void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const
{
    // One element more than the 1024 passed below, and zeroed, so str becomes empty if the tooltip
    // writes nothing.
    wchar_t text[1025] = {};
    TTTOOLINFOW ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.lpszText = text;
    ::SendMessageW(m_hWnd, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&ti));
    str = text;
}

int CToolTipCtrl::GetToolCount() const
{
    return static_cast<int>(::SendMessageW(m_hWnd, TTM_GETTOOLCOUNT, 0, 0));
}

// FillInToolInfo does not set TTF_SUBCLASS, so the tooltip learns of mouse messages over tools
// added here by this relay.
void CToolTipCtrl::RelayEvent(LPMSG lpMsg)
{
    ::SendMessageW(m_hWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg));
}

void CToolTipCtrl::Activate(BOOL bActivate)
{
    ::SendMessageW(m_hWnd, TTM_ACTIVATE, bActivate, 0);
}
