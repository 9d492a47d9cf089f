#pragma once
// CDialog: a dialog from a dialog template resource (DLGTEMPLATE or DLGTEMPLATEEX), run
// modally by DoModal.
//
// DoModal creates the dialog modeless, disables its owner and runs the library's own modal
// loop, so that every message passes PreTranslateMessage of its window and that window's
// parents first (CDialog's applies the dialog manager's keyboard interface). The object is
// bound to the dialog's window before its first message, so the message map sees
// WM_INITDIALOG's neighbours too. A dialog whose template leaves it at (0, 0), without
// DS_CENTER or DS_ABSALIGN, that stays hidden and in place through OnInitDialog is centred
// over its owner (CenterWindow).

#include <windows.h>
#include "afxexport.h"
#include "afxwnd.h"

class LARKAFX_API CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog() = default;
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);

    // Runs the dialog; returns the value given to EndDialog, or -1 when the template is
    // missing or the dialog cannot be created.
    virtual INT_PTR DoModal();
    // Ends the modal loop with nResult; the dialog is destroyed when DoModal returns.
    void EndDialog(int nResult);

    // Called for WM_INITDIALOG: exchanges data into the controls (UpdateData(FALSE), so
    // DDX_Control binds them). TRUE lets Windows give the focus to the first tab stop.
    virtual BOOL OnInitDialog();
    // Keyboard and mouse input goes to the dialog manager (IsDialogMessage).
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Commands the dialog does not handle go on to the application object.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    LPCTSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    // IDOK: UpdateData(TRUE), then EndDialog(IDOK) when it succeeds.
    virtual void OnOK();
    // IDCANCEL (Esc, the close box): EndDialog(IDCANCEL).
    virtual void OnCancel();
    // TRUE when the template puts the dialog at (0, 0) without DS_CENTER, DS_CENTERMOUSE or
    // DS_ABSALIGN: such a dialog is centred when it opens.
    virtual BOOL CheckAutoCenter();

    int m_nModalResult = -1;

    friend class AfxInternal;

    DECLARE_MESSAGE_MAP()

private:
    BOOL ContinueModal() const;
    void RunModalLoop();
    const DLGTEMPLATE* LoadTemplate() const;
};
