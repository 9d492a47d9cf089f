#pragma once
// CHyperLink: a static text that opens its link target (a URL or any document) when
// clicked. It shows the target as a tooltip, draws its text underlined in a link colour
// that changes while the mouse is over it and after a successful open, shows a hand cursor
// and fits its window to its text. Bound to a dialog's static by DDX_Control.

#include "afxwin.h"

class CHyperLink : public CStatic {
public:
    // Sizes of the text buffers of the browser fallback, terminators included.
    static const int kCommandChars = 520;
    static const int kValueChars = 260;
    // The tooltip shows at most this many characters of the target.
    static const int kMaxTipChars = 1024;

    CHyperLink();
    ~CHyperLink() override;

    // Before the window exists only stores the target; afterwards also refits the window
    // and updates the tooltip.
    void SetLinkUrl(const CString& strUrl);
    void SetLinkColours(COLORREF crLinkColour, COLORREF crVisitedColour, COLORREF crHoverColour);
    COLORREF GetLinkColour() const { return m_crLinkColour; }
    // A cursor handed in is shared and never destroyed here; null shows no cursor of ours.
    void SetLinkCursor(HCURSOR hCursor);
    void FitToText();

    // Opens target; the Windows result code, greater than 32 on success.
    static int OpenLink(const wchar_t* target);
    static void ReportOpenError(int nErrorCode);
    // Reads hKey's default value as text into out and closes the key; out stays empty and
    // the result is FALSE when the value cannot be read whole.
    static BOOL ReadKeyDefaultValue(HKEY hKey, wchar_t (&out)[kValueChars]);
    // The command line that opens target with the browser's open command: the target
    // replaces the command's "%1" (quoted or bare, and what follows it) or is appended, as
    // one quoted argument. FALSE when the target could change what the command does (it
    // holds a quote or a control character, or starts like a switch), when the placeholder
    // stands inside a quoted text, or when the line does not fit.
    static BOOL BuildBrowserCommand(const wchar_t* command, const wchar_t* target, wchar_t (&line)[kCommandChars]);

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void PreSubclassWindow() override;
    // Installs the hand cursor of the Windows help program when the control has none.
    void LoadHandCursor();

    afx_msg void OnClicked();
    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);

    COLORREF m_crLinkColour;
    COLORREF m_crVisitedColour;
    COLORREF m_crHoverColour;
    BOOL m_bOverControl;
    BOOL m_bVisited;
    // A derived class may clear these before the control is attached.
    BOOL m_bUnderline;
    BOOL m_bAdjustToFit;
    CString m_strURL;
    CFont m_Font;
    HCURSOR m_hLinkCursor;
    // The cursor is a copy the control made itself and must destroy.
    BOOL m_bOwnsCursor;
    CToolTipCtrl m_ToolTip;

    DECLARE_MESSAGE_MAP()

private:
    static int OpenWithBrowserAssociation(const wchar_t* target, int nShellCode);
    void DestroyOwnCursor();
    CString TipText() const;
};
