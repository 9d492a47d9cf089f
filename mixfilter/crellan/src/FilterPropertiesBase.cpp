#include "FilterPropertiesBase.h"

#include <commctrl.h>

namespace {

// Whether the message tells that the user changed the value of one of the page's controls.
bool IsControlChange(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Menus, accelerators and the dialog's own scroll bars send no control handle.
    const HWND control = reinterpret_cast<HWND>(lParam);
    if (control == nullptr)
        return false;
    switch (uMsg) {
    case WM_COMMAND:
        switch (HIWORD(wParam)) {
        case BN_CLICKED:
        case CBN_SELCHANGE:
            return true;
        case EN_CHANGE:
            // Also sent when the page sets the text; only typing sets the modify flag.
            return SendMessageW(control, EM_GETMODIFY, 0, 0) != 0;
        default:
            return false;
        }
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The end of a drag follows the moves that changed the position.
        return LOWORD(wParam) != TB_ENDTRACK;
    default:
        return false;
    }
}

} // namespace

FilterPropertiesBase::FilterPropertiesBase(LPCTSTR pName, LPUNKNOWN pUnk, int dialogId,
                                           int titleId)
    : CBasePropertyPage(pName, pUnk, dialogId, titleId), m_pSettings(nullptr)
{
}

FilterPropertiesBase::~FilterPropertiesBase()
{
    // A frame that drops the page without disconnecting it must not leak the filter.
    OnDisconnect();
}

HRESULT FilterPropertiesBase::OnConnect(IUnknown* pUnknown)
{
    if (pUnknown == nullptr)
        return E_POINTER;
    OnDisconnect();
    return pUnknown->QueryInterface(IID_ISettingsInterface, reinterpret_cast<void**>(&m_pSettings));
}

HRESULT FilterPropertiesBase::OnDisconnect()
{
    if (m_pSettings != nullptr) {
        m_pSettings->Release();
        m_pSettings = nullptr;
    }
    return S_OK;
}

HRESULT FilterPropertiesBase::OnActivate()
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
    if (!InitCommonControlsEx(&controls))
        return E_FAIL;
    return UpdateControlsFromSettings();
}

INT_PTR FilterPropertiesBase::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (IsControlChange(uMsg, wParam, lParam)) {
        m_bDirty = TRUE;
        if (m_pPageSite != nullptr)
            m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}
