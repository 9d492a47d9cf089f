// CWnd's message dispatch: the message maps, commands and notifications, reflection of a
// child's notifications and colour requests to the child, data exchange, and the default
// handlers.

#include "AfxInternal.h"

namespace {

bool IsColorMessage(UINT message)
{
    return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
}

BOOL DispatchWindowMessage(CWnd* pWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const AFX_MSGMAP_ENTRY* entry = pWnd->FindMessageEntry(message, 0, 0);
    return entry != nullptr && entry->pfn(pWnd, wParam, lParam, pResult);
}

} // namespace

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_CTLCOLOR()
    ON_WM_NCDESTROY()
END_MESSAGE_MAP()

// The WM_CTLCOLORBTN family reaches the map as MFC's WM_CTLCOLOR with a colour record; a
// WM_CTLCOLOR sent with its record goes there as it is.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT result = 0;
    BOOL handled = FALSE;
    if (message == WM_COMMAND) {
        handled = OnCommand(wParam, lParam);
        result = 1;
    } else if (message == WM_NOTIFY) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        handled = header != nullptr && header->hwndFrom != nullptr && OnNotify(wParam, lParam, &result);
    } else if (IsColorMessage(message)) {
        AFX_CTLCOLOR ctl = {reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam),
                            message - WM_CTLCOLORMSGBOX};
        handled = DispatchWindowMessage(this, WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&ctl), &result);
    } else {
        handled = DispatchWindowMessage(this, message, wParam, lParam, &result);
    }
    if (handled && pResult != nullptr)
        *pResult = result;
    return handled;
}

// A control's notification goes to the control first (ON_CONTROL_REFLECT); what it does
// not take goes to this window's map, as does a menu or accelerator command.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nID = LOWORD(wParam);
    const HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    if (hWndCtrl == nullptr) {
        if (nID == 0)
            return FALSE;
        nCode = CN_COMMAND;
    } else {
        CWnd* child = FromHandlePermanent(hWndCtrl);
        if (child != nullptr && child->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr))
            return TRUE;
        if (nID == 0)
            return FALSE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    CWnd* child = FromHandlePermanent(header->hwndFrom);
    if (child != nullptr && child->OnChildNotify(WM_NOTIFY, wParam, lParam, pResult))
        return TRUE;
    const UINT nID = static_cast<WORD>(::GetDlgCtrlID(header->hwndFrom));
    AFX_NOTIFY notify = {pResult, header};
    return OnCmdMsg(nID, MAKELONG(header->code, WM_NOTIFY), &notify, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT ignored = 0;
    LRESULT* result = pResult != nullptr ? pResult : &ignored;
    if (message == WM_COMMAND) {
        if (!OnCmdMsg(0, MAKELONG(HIWORD(wParam), WM_REFLECT_BASE + WM_COMMAND), nullptr, nullptr))
            return FALSE;
        *result = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
        AFX_NOTIFY notify = {result, header};
        return OnCmdMsg(0, MAKELONG(header->code, WM_REFLECT_BASE + WM_NOTIFY), &notify, nullptr);
    }
    if (IsColorMessage(message) || message == WM_CTLCOLOR) {
        AFX_CTLCOLOR ctl = {m_hWnd, reinterpret_cast<HDC>(wParam), message - WM_CTLCOLORMSGBOX};
        if (message == WM_CTLCOLOR)
            ctl = *reinterpret_cast<const AFX_CTLCOLOR*>(lParam);
        return CWnd::OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&ctl), result);
    }
    return FALSE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return !dx.Failed();
}

// The request is rebuilt as the WM_CTLCOLORxxx message it stands for, so that it reaches the
// control and the default handling in that form, also when it came as WM_CTLCOLOR.
HBRUSH CWnd::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    const UINT message = WM_CTLCOLORMSGBOX + nCtlColor;
    const WPARAM hDC = reinterpret_cast<WPARAM>(pDC->GetSafeHdc());
    const HWND hWndCtrl = pWnd->GetSafeHwnd();
    CWnd* control = FromHandlePermanent(hWndCtrl);
    LRESULT result = 0;
    if (control != nullptr && IsColorMessage(message) &&
        control->OnChildNotify(message, hDC, reinterpret_cast<LPARAM>(hWndCtrl), &result))
        return reinterpret_cast<HBRUSH>(result);
    return reinterpret_cast<HBRUSH>(DefWindowProc(message, hDC, reinterpret_cast<LPARAM>(hWndCtrl)));
}

void CWnd::OnPaint()
{
    Default();
}

HCURSOR CWnd::OnQueryDragIcon()
{
    return reinterpret_cast<HCURSOR>(Default());
}

void CWnd::OnDestroy()
{
    Default();
}

void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}

BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT)
{
    return static_cast<BOOL>(Default());
}

void CWnd::OnLButtonDown(UINT, CPoint)
{
    Default();
}

void CWnd::OnMouseMove(UINT, CPoint)
{
    Default();
}

void CWnd::OnSize(UINT, int, int)
{
    Default();
}

void CWnd::OnGetMinMaxInfo(MINMAXINFO*)
{
    Default();
}

LRESULT CWnd::OnNcHitTest(CPoint)
{
    return Default();
}

BOOL CWnd::OnEraseBkgnd(CDC*)
{
    return static_cast<BOOL>(Default());
}

void CWnd::OnTimer(UINT_PTR)
{
    Default();
}
