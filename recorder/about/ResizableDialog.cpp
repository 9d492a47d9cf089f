/*
 * Keeps the child controls of a dialog in place while it is resized, and gives the dialog a white
 * background that can be dragged. A derived class registers controls with AnchorControl, once the
 * base OnInitDialog has run and the controls stand where they belong. Each registration stores
 * percentages of the client size plus fixed pixel margins, from which OnSize, through ApplyLayout,
 * computes new rectangles. m_bInitDone holds back layout and size limits until the starting size
 * is known. The registered window handles are dropped when the dialog is destroyed.
 */
#include "ResizableDialog.h"

#include <cwctype>

namespace {

const int kClassNameChars = 260;
const UINT kLayoutFlags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;

// Upper case lets callers compare with one spelling, so "Button" matches L"BUTTON". If the name
// cannot be read the buffer stays zeroed and the result is empty, which matches no class.
CString UpperClassName(HWND hWnd)
{
    wchar_t name[kClassNameChars] = {};
    ::GetClassNameW(hWnd, name, kClassNameChars);
    for (wchar_t* ch = name; *ch != L'\0'; ++ch)
        *ch = static_cast<wchar_t>(std::towupper(*ch));
    return name;
}

CRect ChildRect(HWND hDialog, HWND hChild)
{
    // The two points mapped are the rectangle's corners, taken from screen to dialog client
    // coordinates, the system that DeferWindowPos expects for children.
    CRect rect;
    ::GetWindowRect(hChild, rect);
    ::MapWindowPoints(nullptr, hDialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The same truncating division both ways, so that at the registration size every computed
// rectangle equals the child's own.
int AnchorPixels(int percent, int extent)
{
    return (percent * extent) / 100;
}

} // namespace

const CSize CResizableDialog::kNoAnchor(-1, -1);

BEGIN_MESSAGE_MAP(CResizableDialog, CDialog)
    ON_WM_NCHITTEST()
    ON_WM_GETMINMAXINFO()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_CTLCOLOR()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CResizableDialog::CResizableDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : CDialog(nIDTemplate, pParentWnd), m_bShowGrip(TRUE), m_bUseMaxTrack(FALSE), m_bUseMinTrack(TRUE),
      m_bUseMaxRect(FALSE), m_bEnableSaveRestore(FALSE), m_bInitDone(FALSE),
      m_cxGrip(::GetSystemMetrics(SM_CXVSCROLL)), m_cyGrip(::GetSystemMetrics(SM_CYHSCROLL))
{
}

CResizableDialog::~CResizableDialog() = default;

// Must run after every change of the client size, since both hit testing and repainting use the
// stored rectangle.
void CResizableDialog::UpdateGripRect()
{
    CRect client;
    GetClientRect(client);
    m_rcGrip = client;
    m_rcGrip.left = client.right - m_cxGrip;
    m_rcGrip.top = client.bottom - m_cyGrip;
}

BOOL CResizableDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdateGripRect();
    CRect window;
    GetWindowRect(window);
    // The size the dialog opens with becomes its smallest size, as m_bUseMinTrack starts out TRUE.
    m_ptMinTrackSize = CPoint(window.Width(), window.Height());
    // Set last: size messages also arrive while the window is being created, before the grip and
    // the minimum size are known.
    m_bInitDone = TRUE;
    return TRUE;
}

// Records where hWnd, a child of this dialog, stands now relative to its anchors, so it must
// already be in its intended place. An anchor of 0 follows the left or top edge, 100 the right or
// bottom. With both corners at 100 a control moves without changing size; with different anchors
// it stretches.
void CResizableDialog::AnchorControl(HWND hWnd, CSize tlAnchor, CSize brAnchor)
{
    const CString className = UpperClassName(hWnd);
    const DWORD style = static_cast<DWORD>(::GetWindowLongW(hWnd, GWL_STYLE));
    // Buttons other than plain push buttons draw over their siblings unless clipped.
    if (className == L"BUTTON" && (style & 0x7) != 0)
        ::SetWindowLongW(hWnd, GWL_STYLE, static_cast<LONG>(style | WS_CLIPSIBLINGS));

    Layout layout = {};
    layout.hWnd = hWnd;
    layout.bIsListBox = className == L"LISTBOX";
    // Text statics do not repaint their text where they grow.
    layout.bNeedRefresh = className == L"STATIC" && ((style & 0x1F) <= SS_RIGHT || (style & SS_CENTERIMAGE));

    CRect client;
    GetClientRect(client);
    const CRect child = ChildRect(m_hWnd, hWnd);
    // Without a second anchor both corners follow the first one, so the control keeps its size.
    if (brAnchor == kNoAnchor)
        brAnchor = tlAnchor;
    layout.tlAnchor = tlAnchor;
    layout.brAnchor = brAnchor;
    // In a client 300 wide, a left edge at 215 anchored at 100 gives a margin of 215 - 300 = -85;
    // at width 400 the edge moves to 400 - 85 = 315.
    layout.tlMargin.cx = child.left - AnchorPixels(tlAnchor.cx, client.Width());
    layout.tlMargin.cy = child.top - AnchorPixels(tlAnchor.cy, client.Height());
    layout.brMargin.cx = child.right - AnchorPixels(brAnchor.cx, client.Width());
    layout.brMargin.cy = child.bottom - AnchorPixels(brAnchor.cy, client.Height());
    m_arrLayout.Add(layout);
}

void CResizableDialog::ApplyLayout()
{
    // The grip area is invalidated at its old place and again at its new one, so both corners are
    // repainted after a resize.
    InvalidateRect(m_rcGrip, TRUE);
    UpdateGripRect();
    InvalidateRect(m_rcGrip, TRUE);

    CRect client;
    GetClientRect(client);
    const int width = client.Width();
    const int height = client.Height();
    // Batching moves the children together in one screen update, instead of showing them shift one
    // after another.
    HDWP batch = ::BeginDeferWindowPos(static_cast<int>(m_arrLayout.GetSize()));
    for (INT_PTR i = 0; i < m_arrLayout.GetSize(); ++i) {
        Layout& layout = m_arrLayout[i];
        const CRect current = ChildRect(m_hWnd, layout.hWnd);
        const CRect wanted(AnchorPixels(layout.tlAnchor.cx, width) + layout.tlMargin.cx,
                           AnchorPixels(layout.tlAnchor.cy, height) + layout.tlMargin.cy,
                           AnchorPixels(layout.brAnchor.cx, width) + layout.brMargin.cx,
                           AnchorPixels(layout.brAnchor.cy, height) + layout.brMargin.cy);
        // Controls already in place are left out of the batch, which saves needless moves and
        // repaints.
        if (wanted == current)
            continue;
        if (layout.bIsListBox) {
            // A list box scrolled far right keeps stale pixels where it widens.
            CWnd* listBox = CWnd::FromHandle(layout.hWnd);
            // This has to be read before the move, because widening changes the scroll range. With
            // a limit of 100 and a growth of 30, position 80 lies past the remaining 70 and asks
            // for a refresh, while position 60 does not.
            const int growth = wanted.Width() - current.Width();
            const int limit = listBox->GetScrollLimit(SB_HORZ);
            layout.bNeedRefresh = limit > 0 && listBox->GetScrollPos(SB_HORZ) > limit - growth;
        }
        UINT flags = kLayoutFlags;
        if (wanted.TopLeft() == current.TopLeft())
            flags |= SWP_NOMOVE;
        if (wanted.Size() == current.Size())
            flags |= SWP_NOSIZE;
        if (batch != nullptr)
            batch = ::DeferWindowPos(batch, layout.hWnd, nullptr, wanted.left, wanted.top, wanted.Width(),
                                     wanted.Height(), flags);
    }
    // DeferWindowPos returns null when it fails, and the batch is then lost: the remaining
    // children are skipped and it must not be ended. The next resize compares real positions again
    // and so retries.
    if (batch != nullptr)
        ::EndDeferWindowPos(batch);

    // The refresh waits until the batch has been applied, so that the controls repaint at their
    // new size.
    for (INT_PTR i = 0; i < m_arrLayout.GetSize(); ++i) {
        const Layout& layout = m_arrLayout[i];
        if (layout.bNeedRefresh) {
            ::InvalidateRect(layout.hWnd, nullptr, TRUE);
            ::UpdateWindow(layout.hWnd);
        }
    }
}

void CResizableDialog::SetGripVisible(BOOL bVisible)
{
    if (bVisible == m_bShowGrip)
        return;
    // OnNcHitTest reads this flag, so hiding the grip also stops that corner of the client area
    // from acting as a sizing corner.
    m_bShowGrip = bVisible;
    InvalidateRect(m_rcGrip, TRUE);
}

void CResizableDialog::StoreWindowRect()
{
    // The normal position is the restored rectangle even while the dialog is maximised or
    // minimised. It is stored as left, top, right, bottom, show command and flags, for example
    // "10,20,310,220,1,0". GetWindowPlacement needs length filled in beforehand.
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    GetWindowPlacement(&placement);
    const RECT& normal = placement.rcNormalPosition;
    CString value;
    value.Format(L"%d,%d,%d,%d,%d,%d", static_cast<int>(normal.left), static_cast<int>(normal.top),
                 static_cast<int>(normal.right), static_cast<int>(normal.bottom),
                 static_cast<int>(placement.showCmd), static_cast<int>(placement.flags));
    AfxGetApp()->WriteProfileString(m_strSection, m_strEntry, value);
}

LRESULT CResizableDialog::OnNcHitTest(CPoint point)
{
    CPoint client = point;
    ScreenToClient(&client);
    // Answering HTBOTTOMRIGHT makes Windows size the dialog from here. In a client smaller than
    // the grip the rectangle starts below zero: a width of 10 and a grip of 17 give left = -7, so
    // negative points are ruled out separately.
    if (m_bShowGrip && m_rcGrip.PtInRect(client) && client.x >= 0 && client.y >= 0)
        return HTBOTTOMRIGHT;
    return CDialog::OnNcHitTest(point);
}

// No default processing: Windows' own limits stay in place unless a size is reported.
void CResizableDialog::OnGetMinMaxInfo(MINMAXINFO* lpMMI)
{
    // Until OnInitDialog has finished there is no measured minimum size to report.
    if (!m_bInitDone)
        return;
    if (m_bUseMinTrack)
        lpMMI->ptMinTrackSize = m_ptMinTrackSize;
    if (m_bUseMaxTrack)
        lpMMI->ptMaxTrackSize = m_ptMaxTrackSize;
    if (m_bUseMaxRect) {
        lpMMI->ptMaxPosition = m_ptMaxPos;
        lpMMI->ptMaxSize = m_ptMaxSize;
    }
}

// Minimising lays the children out for the small client area; restoring puts them back.
void CResizableDialog::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // SIZE_MAXSHOW and SIZE_MAXHIDE tell of another window being restored or maximised, so this
    // dialog has nothing to lay out.
    if (nType != SIZE_MAXSHOW && nType != SIZE_MAXHIDE && m_bInitDone)
        ApplyLayout();
}

void CResizableDialog::OnDestroy()
{
    CDialog::OnDestroy();
    if (m_bEnableSaveRestore)
        StoreWindowRect();
    // The handles belong to children that go away with the dialog, so a dialog shown again has to
    // register its controls anew.
    m_arrLayout.RemoveAll();
}

void CResizableDialog::OnPaint()
{
    // Constructing and destroying the paint DC validates the update region; without it Windows
    // would keep sending WM_PAINT.
    CPaintDC dc(this);
}

// The default handling runs first so that a control answering its own colour request (a
// hyperlink) sets its text colour; only the brush is replaced.
HBRUSH CResizableDialog::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
    const HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    switch (nCtlColor) {
    case CTLCOLOR_BTN:
        pDC->SetTextColor(RGB(0, 0, 0));
        pDC->SetBkMode(TRANSPARENT);
        return white;
    // The text colour is left alone here, unlike for buttons, so that a link keeps the one it
    // chose.
    case CTLCOLOR_STATIC:
        pDC->SetBkMode(TRANSPARENT);
        return white;
    case CTLCOLOR_DLG:
        return white;
    default:
        return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
    }
}

BOOL CResizableDialog::OnEraseBkgnd(CDC* pDC)
{
    const BOOL result = CDialog::OnEraseBkgnd(pDC);
    CRect client;
    GetClientRect(client);
    // Filled after the default erase, which would otherwise paint over the white.
    pDC->FillSolidRect(client, RGB(255, 255, 255));
    return result;
}

// The press drags the dialog as a press on its caption would.
void CResizableDialog::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Presses arrive here where no child control takes them. The message is posted, not sent, so
    // this handler finishes before Windows starts moving the window.
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
    CDialog::OnLButtonDown(nFlags, point);
}
