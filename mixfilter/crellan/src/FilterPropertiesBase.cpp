#include "FilterPropertiesBase.h"

#include <commctrl.h>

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
    m_bDirty = TRUE;
    if (m_pPageSite != nullptr)
        m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
    return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}
