// CDialog: modal dialogs from template resources, with the library's own modal loop, and
// the data-exchange helpers.

#include "AfxInternal.h"

namespace {

// The part of a dialog template's header that placement depends on.
struct TemplatePlacement {
    DWORD style;
    short x;
    short y;
};

#pragma pack(push, 1)
struct DialogTemplateEx {
    WORD dlgVer;
    WORD signature;
    DWORD helpID;
    DWORD exStyle;
    DWORD style;
    WORD cDlgItems;
    short x;
    short y;
    short cx;
    short cy;
};
#pragma pack(pop)

TemplatePlacement ReadPlacement(const DLGTEMPLATE* tmpl)
{
    const DialogTemplateEx* ex = reinterpret_cast<const DialogTemplateEx*>(tmpl);
    if (ex->dlgVer == 1 && ex->signature == 0xFFFF)
        return {ex->style, ex->x, ex->y};
    return {tmpl->style, tmpl->x, tmpl->y};
}

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == nullptr || !pWnd->IsKindOf(RUNTIME_CLASS(CDialog)))
        return TRUE;
    return static_cast<CDialog*>(pWnd)->OnInitDialog();
}

// The window a modal dialog belongs to: the given parent's top-level window, else the
// application's main window (when it exists and is not the dialog itself).
HWND ModalOwner(CWnd* pParentWnd, const CWnd* dialog)
{
    HWND owner = pParentWnd->GetSafeHwnd();
    if (owner == nullptr) {
        CWnd* main = AfxGetMainWnd();
        if (main != dialog)
            owner = main->GetSafeHwnd();
    }
    return owner == nullptr ? nullptr : ::GetAncestor(owner, GA_ROOT);
}

BOOL PreTranslateForLoop(MSG* pMsg)
{
    CWinApp* app = AfxGetApp();
    return app != nullptr ? app->PreTranslateMessage(pMsg) : AfxWalkPreTranslateTree(nullptr, pMsg);
}

bool IsInputMessage(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

} // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEW(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd)
{
    if (IS_INTRESOURCE(lpszTemplateName))
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<UINT_PTR>(lpszTemplateName));
}

const DLGTEMPLATE* CDialog::LoadTemplate() const
{
    if (m_lpszTemplateName == nullptr)
        return nullptr;
    const HINSTANCE module = AfxGetResourceHandle();
    const HRSRC resource = ::FindResourceW(module, m_lpszTemplateName, MAKEINTRESOURCEW(5) /* RT_DIALOG */);
    if (resource == nullptr)
        return nullptr;
    const HGLOBAL loaded = ::LoadResource(module, resource);
    return loaded == nullptr ? nullptr : static_cast<const DLGTEMPLATE*>(::LockResource(loaded));
}

INT_PTR CDialog::DoModal()
{
    // An object holds one window: binding a second would take the first one's procedure.
    if (m_hWnd != nullptr)
        return -1;
    const DLGTEMPLATE* tmpl = LoadTemplate();
    if (tmpl == nullptr)
        return -1;
    const HWND owner = ModalOwner(m_pParentWnd, this);
    const bool enableOwner = owner != nullptr && ::IsWindowEnabled(owner);
    if (enableOwner)
        ::EnableWindow(owner, FALSE);

    m_nModalResult = -1;
    m_nFlags |= WF_CONTINUEMODAL;
    AfxInternal::HookWindowCreate(this);
    const HWND hWnd = ::CreateDialogIndirectParamW(AfxGetResourceHandle(), tmpl, owner, &AfxDlgProc, 0);
    AfxInternal::UnhookWindowCreate();
    if (hWnd != nullptr && ContinueModal())
        RunModalLoop();
    m_nFlags &= ~WF_CONTINUEMODAL;

    if (m_hWnd != nullptr)
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    if (enableOwner)
        ::EnableWindow(owner, TRUE);
    if (owner != nullptr && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(owner);
    DestroyWindow();
    return m_nModalResult;
}

// A dialog destroyed without EndDialog (DestroyWindow, its owner destroyed) gave its window
// up in WM_NCDESTROY: its loop ends too, else its owner would stay disabled.
BOOL CDialog::ContinueModal() const
{
    return (m_nFlags & WF_CONTINUEMODAL) != 0 && m_hWnd != nullptr;
}

// Every message of the thread passes PreTranslateMessage of the windows it concerns before
// it is dispatched. WM_QUIT ends the loop and is posted again for the loop outside.
void CDialog::RunModalLoop()
{
    if (!IsWindowVisible())
        ShowWindow(SW_SHOWNORMAL);
    MSG msg;
    while (ContinueModal()) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got == -1)
            continue;
        if (!PreTranslateForLoop(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    if (ContinueModal()) {
        m_nFlags &= ~WF_CONTINUEMODAL;
        PostMessage(WM_NULL);
    }
    if (m_hWnd != nullptr)
        ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::OnInitDialog()
{
    if (!UpdateData(FALSE)) {
        EndDialog(-1);
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    return IsInputMessage(pMsg->message) && ::IsDialogMessageW(m_hWnd, pMsg);
}

// MFC's routing of a plain command id (0x8000 to 0xEFFF) that the dialog does not handle:
// its parent, then the application.
BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (nCode != CN_COMMAND || nID < 0x8000 || nID >= 0xF000)
        return FALSE;
    CWnd* parent = FromHandlePermanent(::GetParent(m_hWnd));
    if (parent != nullptr && parent->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::CheckAutoCenter()
{
    const DLGTEMPLATE* tmpl = LoadTemplate();
    if (tmpl == nullptr)
        return TRUE;
    const TemplatePlacement placement = ReadPlacement(tmpl);
    return !(placement.style & (DS_CENTER | DS_CENTERMOUSE | DS_ABSALIGN)) && placement.x == 0 && placement.y == 0;
}

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
{
}

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    const HWND hWndCtrl = ::GetDlgItem(m_pDlgWnd->GetSafeHwnd(), nIDC);
    if (hWndCtrl == nullptr)
        Fail();
    return hWndCtrl;
}

void CDataExchange::Fail()
{
    m_bFailed = TRUE;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    if (rControl.m_hWnd != nullptr)
        return;
    const HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (hWndCtrl != nullptr && !rControl.SubclassWindow(hWndCtrl))
        pDX->Fail();
}
