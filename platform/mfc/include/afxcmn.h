#pragma once
// The common controls: CSliderCtrl (trackbar) and CToolTipCtrl. Creating one registers the
// common control classes it needs.

#include <windows.h>
#include <commctrl.h>
#include "afxexport.h"
#include "afxwnd.h"

class LARKAFX_API CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)
public:
    CSliderCtrl() = default;
    using CWnd::Create;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int GetRangeMin() const;
    int GetRangeMax() const;
    void GetRange(int& nMin, int& nMax) const;
    void SetRangeMin(int nMin, BOOL bRedraw = FALSE);
    void SetRangeMax(int nMax, BOOL bRedraw = FALSE);
    // Both ends, the maximum last (with bRedraw); 32-bit ranges are kept whole.
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
    int GetPos() const;
    // Moves the thumb and redraws, as MFC's does.
    void SetPos(int nPos);
    void SetTicFreq(int nFreq);
};

class LARKAFX_API CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    CToolTipCtrl() = default;
    using CWnd::Create;
    // A tooltip window (WS_POPUP | dwStyle) owned by pParentWnd.
    virtual BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);

    // A tool is pWnd itself when nIDTool is 0 (identified by its handle, in its parent),
    // else the area lpRectTool of pWnd under id nIDTool. The tooltip keeps its own copy of
    // the text.
    BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText = LPSTR_TEXTCALLBACK, LPCRECT lpRectTool = nullptr,
                 UINT_PTR nIDTool = 0);
    void UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
    void GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool = 0) const;
    int GetToolCount() const;
    // Passes a mouse message of a tool's window to the tooltip.
    void RelayEvent(LPMSG lpMsg);
    void Activate(BOOL bActivate);

private:
    void FillInToolInfo(TTTOOLINFOW& ti, CWnd* pWnd, UINT_PTR nIDTool) const;
};
