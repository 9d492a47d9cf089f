#pragma once
// CAboutDlg: the program's About box, a small white modal dialog without a title bar with the
// program icon, the version and maker lines and a link to the README beside the program.
// It can be resized (its OK button follows the bottom-right corner) and dragged by any free
// spot. Run it on the stack: CAboutDlg().DoModal().

#include "AboutResource.h"
#include "HyperLink.h"
#include "ResizableDialog.h"

class CAboutDlg : public CResizableDialog {
public:
    enum { IDD = IDD_ABOUTBOX };

    CAboutDlg();
    ~CAboutDlg() override;

    // The link target: the README.md in the program's folder.
    static CString ReadmePath();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    CHyperLink m_HyperLink;

    DECLARE_MESSAGE_MAP()
};
