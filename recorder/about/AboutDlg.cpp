#include "AboutDlg.h"

#include <vector>

BEGIN_MESSAGE_MAP(CAboutDlg, CResizableDialog)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : CResizableDialog(IDD) {}

CAboutDlg::~CAboutDlg() = default;

CString CAboutDlg::ReadmePath()
{
    std::vector<wchar_t> path(MAX_PATH);
    DWORD length = 0;
    while ((length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size())
        path.resize(path.size() * 2);
    CString folder(path.data(), static_cast<int>(length));
    return folder.Left(folder.ReverseFind(L'\\') + 1) + L"README.md";
}

void CAboutDlg::DoDataExchange(CDataExchange* pDX)
{
    CResizableDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_HYPERLINK, m_HyperLink);
}

BOOL CAboutDlg::OnInitDialog()
{
    CResizableDialog::OnInitDialog();

    m_HyperLink.SetLinkUrl(ReadmePath());
    // The link keeps its blue after a visit and shows the selection colour while hovered.
    m_HyperLink.SetLinkColours(m_HyperLink.GetLinkColour(), m_HyperLink.GetLinkColour(),
                               ::GetSysColor(COLOR_HIGHLIGHT));
    // Without a system hand cursor the help program's, installed when the link was bound,
    // stays.
    if (const HCURSOR hand = ::LoadCursorW(nullptr, IDC_HAND))
        m_HyperLink.SetLinkCursor(hand);
    SetGripVisible(TRUE);
    AnchorControl(GetDlgItem(IDOK)->GetSafeHwnd(), CSize(100, 100), CSize(100, 100));
    return TRUE;
}
