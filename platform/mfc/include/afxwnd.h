#pragma once
// CWnd, the C++ object behind a window, with CMenu and the data-exchange helpers.
//
// Windows created through CWnd (Create, CreateEx, CDialog::DoModal) and windows taken over
// by SubclassWindow run through the library's window procedure: each message goes to the
// object's WindowProc, which dispatches it through the message maps (OnWndMsg) and hands
// what no entry takes to the window's original procedure (DefWindowProc). A window is
// attached to at most one object at a time (the handle map, FromHandlePermanent).

#include <windows.h>
#include "afxexport.h"
#include "afxgdi.h"
#include "afxobj.h"
#include "afxstr.h"
#include "afxtypes.h"

// MFC's private colour request: sent with lParam pointing to an AFX_CTLCOLOR record; the
// WM_CTLCOLORBTN family reaches OnCtlColor as this message, with the control type
// CTLCOLOR_MSGBOX to CTLCOLOR_STATIC.
#ifndef WM_CTLCOLOR
#define WM_CTLCOLOR 0x0019
#endif
struct AFX_CTLCOLOR {
    HWND hWnd;
    HDC hDC;
    UINT nCtlType;
};

// Messages reflected to the child that sent them come to the child's map as
// WM_REFLECT_BASE + message (ON_CONTROL_REFLECT, ON_WM_CTLCOLOR_REFLECT, ON_NOTIFY_REFLECT).
#define WM_REFLECT_BASE 0xBC00

// What OnCmdMsg gets as pExtra for WM_NOTIFY: the notification and where its result goes.
struct AFX_NOTIFY {
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// Flags of CWnd::m_nFlags.
#define WF_CONTINUEMODAL 0x0080

struct CCreateContext;
class CWnd;

class LARKAFX_API CMenu : public CObject {
    DECLARE_DYNAMIC(CMenu)
public:
    HMENU m_hMenu = nullptr;

    CMenu() = default;
    // Destroys an attached menu, as MFC does.
    ~CMenu() override;

    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const;
    static CMenu* FromHandle(HMENU hMenu);
    BOOL Attach(HMENU hMenu);
    HMENU Detach();
    BOOL DestroyMenu();

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    int GetMenuItemCount() const;
    UINT GetMenuItemID(int nPos) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
};

class LARKAFX_API CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;

    // The window of control nIDC of the dialog; null, and the exchange failed, when the
    // dialog has no such control.
    HWND PrepareCtrl(int nIDC);
    // Marks the exchange as failed: UpdateData then returns FALSE.
    void Fail();
    BOOL Failed() const { return m_bFailed; }

private:
    BOOL m_bFailed = FALSE;
};

// Binds control nIDC of the dialog to rControl by subclassing it, on the first exchange
// only (while rControl has no window yet); rControl's PreSubclassWindow runs.
LARKAFX_API void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

class LARKAFX_API CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    HWND m_hWnd = nullptr;

    CWnd() = default;
    // Destroys a window still attached, as MFC does (its handlers no longer reach the
    // derived class by then).
    ~CWnd() override;

    operator HWND() const { return m_hWnd; }
    // Null for a null object pointer, as MFC allows.
    HWND GetSafeHwnd() const;

    // Insert-after values for SetWindowPos.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

    // The object attached to hWnd; else a temporary CWnd owned by the library (never for
    // null). FromHandlePermanent gives only attached objects.
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);
    // Attaching binds the handle to this object without routing its messages here.
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    // Attaches, calls PreSubclassWindow, then routes the window's messages to this object;
    // what the maps leave goes to the window's previous procedure.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();

    // Creation. lpszClassName null uses a class of the library's own (arrow cursor, no
    // background brush). The object is bound to the window before its first message.
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                          int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                          LPVOID lpParam = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                          const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();

    // Overridables.
    virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
    virtual void PreSubclassWindow();
    // Called after the window's last message (WM_NCDESTROY), once the object is detached.
    virtual void PostNcDestroy();
    // Filters a message before it is dispatched; TRUE when consumed. CWnd's consumes nothing.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // A parent passes the child's notifications and colour requests here first.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // Passes the message being handled on this thread to the window's own procedure.
    LRESULT Default();

    // Wrappers.
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    // TRUE when the style changed; nFlags, when given, go to SetWindowPos so that the frame
    // follows the new style.
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    int GetDlgCtrlID() const;
    CWnd* GetDlgItem(int nID) const;
    CWnd* GetParent() const;
    CWnd* GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const;

    void SetWindowText(LPCTSTR lpszString);
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;

    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    BOOL GetWindowPlacement(WINDOWPLACEMENT* lpwndpl) const;
    void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    // Centres the window over its owner (or pAlternateOwner), or over the work area when it
    // has none or the owner is hidden or minimised; a child centres in its parent.
    void CenterWindow(CWnd* pAlternateOwner = nullptr);

    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();

    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    CFont* GetFont() const;
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    CMenu* GetSystemMenu(BOOL bRevert) const;

    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, void(CALLBACK* lpfnTimer)(HWND, UINT, UINT_PTR, DWORD));
    BOOL KillTimer(UINT_PTR nIDEvent);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    CDC* GetDC();
    int ReleaseDC(CDC* pDC);
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void UpdateWindow();
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, CRgn* prgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);

    int GetScrollPos(int nBar) const;
    // The largest scroll position: the range's maximum less the page size minus one.
    int GetScrollLimit(int nBar) const;

    // A message box owned by this window, through the same hook as AfxMessageBox.
    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = MB_OK);

protected:
    // For the insert-after values above.
    explicit CWnd(HWND hWnd);

    // The window's procedure before this object took it over.
    WNDPROC m_pfnSuper = nullptr;
    UINT m_nFlags = 0;

    // Default handlers: each passes the message on to the window's own procedure, except
    // OnCtlColor (below) and OnNcDestroy (below).
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    // Lets the control that asks answer first (its ON_WM_CTLCOLOR_REFLECT entry); else the
    // default colours.
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnDestroy();
    // Ends the main window's application (WM_QUIT), restores the window's procedure,
    // detaches and calls PostNcDestroy.
    afx_msg void OnNcDestroy();
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnTimer(UINT_PTR nIDEvent);

    // The library's window procedure, handle maps and creation hook.
    friend class AfxInternal;

    DECLARE_MESSAGE_MAP()
};

// The library's window procedure: routes a message to the window's object.
LARKAFX_API LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Offers msg to PreTranslateMessage of each window from its target up through its parents
// and owners to hWndStop (all the way when null); TRUE when one consumed it.
LARKAFX_API BOOL AfxWalkPreTranslateTree(HWND hWndStop, MSG* pMsg);

// Registers (once) and names a window class with DefWindowProc as its procedure.
LARKAFX_API LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr,
                                       HBRUSH hbrBackground = nullptr, HICON hIcon = nullptr);
