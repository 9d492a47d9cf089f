/*
 * Hosts a modeless dialog as a COM property page and turns the frame's calls into hooks that a
 * derived page overrides. Activate creates the dialog from the template m_DialogId, and DialogProc
 * finds the page again through a pointer kept in the window's DWLP_USER slot. A non-null m_hwnd
 * marks an active page and m_bObjectSet a connected one; calls that need these states answer
 * E_UNEXPECTED without them. Apply needs both a site and an object, so SetPageSite and SetObjects
 * have to come before it.
 */
#include "BasePropertyPage.h"

#include <cstring>

#include "FactoryTemplate.h"
#include "LastError.h"

CBasePropertyPage::CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId)
    : CUnknown(pName, pUnk),
      m_hwnd(nullptr),
      m_Dlg(nullptr),
      m_pPageSite(nullptr),
      m_bDirty(FALSE),
      m_bObjectSet(FALSE),
      m_TitleId(TitleId),
      m_DialogId(DialogId)
{
}

CBasePropertyPage::~CBasePropertyPage()
{
    // The final release has already dropped the site and cleared the pointer, so this only acts
    // when the page is destroyed by another route.
    if (m_pPageSite != nullptr) {
        m_pPageSite->Release();
    }
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IPropertyPage)) {
        return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBasePropertyPage::NonDelegatingRelease()
{
    LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0) {
        // The count is held at 1 while the hooks below run: one that takes and drops a reference
        // goes 1, 2, 1 and does not start this teardown again.
        m_cRef = 1;
        // A page released while still shown lets its object and site go first, so that
        // hooks run on a whole object.
        if (m_bObjectSet) {
            OnDisconnect();
            m_bObjectSet = FALSE;
        }
        if (m_pPageSite != nullptr) {
            m_pPageSite->Release();
            m_pPageSite = nullptr;
        }
        // Its dialog goes with it; a message the dialog still gets finds no page.
        if (m_hwnd != nullptr) {
            SetWindowLongPtrW(m_hwnd, DWLP_USER, 0);
            DestroyWindow(m_hwnd);
            m_hwnd = nullptr;
            m_Dlg = nullptr;
        }
        delete this;
        return 0;
    }
    return static_cast<ULONG>(count);
}

HRESULT CBasePropertyPage::OnConnect(IUnknown*)
{
    return S_OK;
}

HRESULT CBasePropertyPage::OnDisconnect()
{
    return S_OK;
}

HRESULT CBasePropertyPage::OnActivate()
{
    return S_OK;
}

HRESULT CBasePropertyPage::OnDeactivate()
{
    return S_OK;
}

HRESULT CBasePropertyPage::OnApplyChanges()
{
    return S_OK;
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT uMsg, WPARAM, LPARAM)
{
    // Let the dialog manager set the focus on the first control.
    return uMsg == WM_INITDIALOG ? TRUE : FALSE;
}

// Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find the slot still zero and get
// FALSE, which leaves them to the dialog manager.
INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CBasePropertyPage* pPage = nullptr;
    if (uMsg == WM_INITDIALOG) {
        pPage = reinterpret_cast<CBasePropertyPage*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        if (pPage == nullptr) {
            return TRUE; // the hidden instance that only measures the size
        }
        // Both handles are set while CreateDialogParamW is still running, so OnReceiveMessage can
        // use them for WM_INITDIALOG itself and Activate need not store them.
        pPage->m_Dlg = hwnd;
        pPage->m_hwnd = hwnd;
    } else {
        pPage = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    }
    if (pPage == nullptr) {
        return FALSE;
    }
    return pPage->OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

// The size comes from a real dialog, because the template is in dialog units that depend on the
// font. A null parameter keeps this window apart from the page, so m_hwnd is untouched and the
// call works on an active page too. Edges at 100 and 420 give cx = 320.
HRESULT CBasePropertyPage::GetDialogSize(SIZE* pSize)
{
    HWND hwnd = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(m_DialogId), GetDesktopWindow(),
                                   &CBasePropertyPage::DialogProc, 0);
    if (hwnd == nullptr) {
        return LastErrorResult();
    }
    RECT rc;
    GetWindowRect(hwnd, &rc);
    pSize->cx = rc.right - rc.left;
    pSize->cy = rc.bottom - rc.top;
    DestroyWindow(hwnd);
    return S_OK;
}

// The page holds one reference on its site. A site can only be set when there is none and cleared
// when there is one, so changing sites takes a call with null in between.
STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite* pPageSite)
{
    if (pPageSite != nullptr) {
        if (m_pPageSite != nullptr) {
            return E_UNEXPECTED;
        }
        m_pPageSite = pPageSite;
        m_pPageSite->AddRef();
    } else {
        if (m_pPageSite == nullptr) {
            return E_UNEXPECTED;
        }
        m_pPageSite->Release();
        m_pPageSite = nullptr;
    }
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND hwndParent, LPCRECT prect, BOOL)
{
    if (prect == nullptr) {
        return E_POINTER;
    }
    if (m_hwnd != nullptr) {
        return E_UNEXPECTED;
    }
    HWND hwnd = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(m_DialogId), hwndParent,
                                   &CBasePropertyPage::DialogProc, reinterpret_cast<LPARAM>(this));
    if (hwnd == nullptr) {
        return LastErrorResult();
    }
    // The page is shown whatever the derived page says about its controls.
    OnActivate();
    // Move and Show both test m_hwnd, which DialogProc filled in during creation.
    Move(prect);
    return Show(SW_SHOWNORMAL);
}

// A failing OnDeactivate keeps the dialog alive and the page active. The handles are cleared only
// after DestroyWindow, so messages sent during destruction still reach a page with a valid m_hwnd.
STDMETHODIMP CBasePropertyPage::Deactivate()
{
    if (m_hwnd == nullptr) {
        return E_UNEXPECTED;
    }
    HRESULT hr = OnDeactivate();
    if (FAILED(hr)) {
        return hr;
    }
    DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
    m_Dlg = nullptr;
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO* pPageInfo)
{
    if (pPageInfo == nullptr) {
        return E_POINTER;
    }
    WCHAR title[256];
    int length = LoadStringW(g_hInst, static_cast<UINT>(m_TitleId), title, 256);
    // A missing title string is not an error: the page gets an empty title, one terminator long.
    if (length <= 0) {
        title[0] = L'\0';
        length = 0;
    }
    // Room for the terminator is included, so a title of 6 characters takes (6 + 1) * 2 = 14
    // bytes.
    size_t bytes = (static_cast<size_t>(length) + 1) * sizeof(WCHAR);
    auto* pTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (pTitle == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(pTitle, title, bytes);

    SIZE size{};
    HRESULT hr = GetDialogSize(&size);
    if (FAILED(hr)) {
        // The caller owns the title only on success, and pPageInfo is not written before this
        // point, so the failure path must free it here.
        CoTaskMemFree(pTitle);
        return hr;
    }
    pPageInfo->cb = sizeof(PROPPAGEINFO);
    pPageInfo->pszTitle = pTitle;
    pPageInfo->size = size;
    pPageInfo->pszDocString = nullptr;
    pPageInfo->pszHelpFile = nullptr;
    pPageInfo->dwHelpContext = 0;
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG cObjects, IUnknown** ppUnk)
{
    if (cObjects == 1) {
        if (ppUnk == nullptr || *ppUnk == nullptr) {
            return E_POINTER;
        }
        // A new object replaces the old one without a call for zero objects in between, so the old
        // one is disconnected first.
        if (m_bObjectSet) {
            OnDisconnect();
        }
        m_bObjectSet = TRUE;
        HRESULT hr = OnConnect(*ppUnk);
        if (FAILED(hr)) {
            // A refused object counts as not set, so OnDisconnect is not called for it later.
            m_bObjectSet = FALSE;
        }
        return hr;
    }
    if (cObjects == 0) {
        if (m_bObjectSet) {
            // The flag goes down before the hook, so even a failing OnDisconnect leaves the page
            // without an object and is not repeated on release.
            m_bObjectSet = FALSE;
            return OnDisconnect();
        }
        return S_OK;
    }
    // One page shows one object.
    return E_UNEXPECTED;
}

STDMETHODIMP CBasePropertyPage::Show(UINT nCmdShow)
{
    if (m_hwnd == nullptr) {
        return E_UNEXPECTED;
    }
    if (nCmdShow != SW_SHOW && nCmdShow != SW_SHOWNORMAL && nCmdShow != SW_HIDE) {
        return E_INVALIDARG;
    }
    ShowWindow(m_hwnd, static_cast<int>(nCmdShow));
    InvalidateRect(m_hwnd, nullptr, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT prect)
{
    if (prect == nullptr) {
        return E_POINTER;
    }
    if (m_hwnd == nullptr) {
        return E_UNEXPECTED;
    }
    // MoveWindow wants a width and a height while the RECT holds edges: left 10 and right 210 give
    // a width of 200.
    MoveWindow(m_hwnd, prect->left, prect->top, prect->right - prect->left, prect->bottom - prect->top, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::IsPageDirty()
{
    return m_bDirty ? S_OK : S_FALSE;
}

// The object and site are checked before the dirty flag, so a page lacking either fails even with
// nothing to apply. A failed OnApplyChanges leaves the page dirty, and the next Apply tries again.
STDMETHODIMP CBasePropertyPage::Apply()
{
    if (!m_bObjectSet || m_pPageSite == nullptr) {
        return E_UNEXPECTED;
    }
    if (!m_bDirty) {
        return S_OK;
    }
    HRESULT hr = OnApplyChanges();
    if (SUCCEEDED(hr)) {
        m_bDirty = FALSE;
    }
    return hr;
}

STDMETHODIMP CBasePropertyPage::Help(LPCOLESTR)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBasePropertyPage::TranslateAccelerator(MSG*)
{
    return E_NOTIMPL;
}
