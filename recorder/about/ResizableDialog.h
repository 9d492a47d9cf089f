#pragma once
// CResizableDialog: a dialog whose frame can be resized. A derived dialog anchors some of its
// children to two points given as percentages of the client width and height; whenever the
// dialog is resized each such child is moved and sized so that each of its corners keeps
// its pixel distance from its anchor point. The dialog cannot shrink below the size it
// opened with, its bottom-right corner square sizes it, its client area and the
// backgrounds of its static texts and buttons are white, and a press on any free spot of
// the client area drags it.

#include "afxwin.h"
#include "afxtempl.h"

class CResizableDialog : public CDialog {
public:
    // One anchored child. Anchors are percentages (0 to 100 on each axis); margins are the
    // pixel distances from the anchor points to the child's top-left and bottom-right
    // corners. The record never owns the child.
    struct Layout {
        HWND hWnd;
        BOOL bIsListBox;
        BOOL bNeedRefresh;
        SIZE tlAnchor;
        SIZE tlMargin;
        SIZE brAnchor;
        SIZE brMargin;
    };

    // (-1, -1) as the bottom-right anchor uses the top-left anchor for both corners.
    static const CSize kNoAnchor;

    CResizableDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CResizableDialog() override;

    // Call after this class's OnInitDialog, with the child at its template position.
    void AnchorControl(HWND hWnd, CSize tlAnchor, CSize brAnchor = kNoAnchor);
    void ApplyLayout();
    void SetGripVisible(BOOL bVisible);
    // Writes the window placement to the profile under the section and entry fields.
    void StoreWindowRect();

protected:
    BOOL OnInitDialog() override;

    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);

    BOOL m_bShowGrip;
    BOOL m_bUseMaxTrack;
    BOOL m_bUseMinTrack;
    BOOL m_bUseMaxRect;
    BOOL m_bEnableSaveRestore;
    CString m_strSection;
    CString m_strEntry;
    BOOL m_bInitDone;
    int m_cxGrip;
    int m_cyGrip;
    CRect m_rcGrip;
    CPoint m_ptMinTrackSize;
    CPoint m_ptMaxTrackSize;
    CPoint m_ptMaxPos;
    CPoint m_ptMaxSize;
    CArray<Layout, Layout&> m_arrLayout;

    DECLARE_MESSAGE_MAP()

private:
    void UpdateGripRect();
};
