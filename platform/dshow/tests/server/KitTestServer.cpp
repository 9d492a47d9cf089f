// A COM server built on the kit for the kit's tests: a filter with setup data and a property
// page, served from the factory-template table.

#include <streams.h>

#include "KitTestServerIds.h"

namespace {

class KitTestInputPin : public CBaseInputPin {
public:
    // The filter hands its own lock to the pin, so both guard their state with the same critical
    // section.
    KitTestInputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr)
        : CBaseInputPin(L"KitTestInputPin", pFilter, pLock, phr, L"In")
    {
    }
    // Looks at the major type alone: an audio type is accepted whatever its subtype or format
    // block. S_FALSE is a success code, so a caller has to compare with S_OK to see the refusal.
    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        return IsEqualGUID(*pmt->Type(), MEDIATYPE_Audio) ? S_OK : S_FALSE;
    }
};

class KitTestFilter : public CBaseFilter {
public:
    static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
    {
        return new (std::nothrow) KitTestFilter(pUnk, phr);
    }
    int GetPinCount() override { return 1; }
    // Pin numbers start at 0, so 1 or -1 gives null. The pin is a member of the filter and is
    // returned without an added reference.
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

private:
    KitTestFilter(LPUNKNOWN pUnk, HRESULT* phr)
        : CBaseFilter(KIT_TEST_FILTER_NAME, pUnk, &m_lock, CLSID_KitTestFilter), m_pin(this, &m_lock, phr)
    {
    }
    // Declared before m_pin, so it is constructed before the pin that uses it and destroyed after
    // it.
    CCritSec m_lock;
    KitTestInputPin m_pin;
};

// Shows one object that must be a filter; a command message makes it dirty.
class KitTestPage : public CBasePropertyPage {
public:
    static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
    {
        CUnknown* pPage = new (std::nothrow) KitTestPage(pUnk);
        if (pPage == nullptr) {
            *phr = E_OUTOFMEMORY;
        }
        return pPage;
    }
    HRESULT OnConnect(IUnknown* pUnknown) override
    {
        // On success the reference added here belongs to m_pFilter until OnDisconnect; an object
        // that is no filter makes the connection fail with the code of the query.
        return pUnknown->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&m_pFilter));
    }
    HRESULT OnDisconnect() override
    {
        // Clearing the pointer after the release lets a repeated disconnect, or one without a
        // connection, pass without a second release.
        if (m_pFilter != nullptr) {
            m_pFilter->Release();
            m_pFilter = nullptr;
        }
        return S_OK;
    }
    HRESULT OnActivate() override
    {
        SetWindowTextW(m_hwnd, L"activated");
        return S_OK;
    }
    HRESULT OnApplyChanges() override
    {
        SetWindowTextW(m_hwnd, L"applied");
        return S_OK;
    }
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uMsg == WM_COMMAND) {
            // Set before the site is told, as the site may ask at once whether the page is dirty
            // and the base class answers from this flag.
            m_bDirty = TRUE;
            if (m_pPageSite != nullptr) {
                m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
            }
        }
        return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
    }

private:
    explicit KitTestPage(LPUNKNOWN pUnk)
        : CBasePropertyPage(KIT_TEST_PAGE_NAME, pUnk, IDD_KIT_TEST_PAGE, IDS_KIT_TEST_PAGE_TITLE)
    {
    }
    IBaseFilter* m_pFilter = nullptr;
};

const AMOVIESETUP_FILTER g_filterSetup = {&CLSID_KitTestFilter, KIT_TEST_FILTER_NAME, KIT_TEST_MERIT, 0, nullptr};

} // namespace

// The base classes find this table and its count by these global names. The page has no setup
// data, so it is registered as a COM class but not as a filter.
CFactoryTemplate g_Templates[] = {
    {KIT_TEST_FILTER_NAME, &CLSID_KitTestFilter, KitTestFilter::CreateInstance, nullptr, &g_filterSetup},
    {KIT_TEST_PAGE_NAME, &CLSID_KitTestPage, KitTestPage::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pv)
{
    // The library's entry point keeps the module handle that registration needs later to find the
    // path of this DLL.
    return DllEntryPoint(hInstance, dwReason, pv);
}

STDAPI DllRegisterServer()
{
    return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer()
{
    return AMovieDllRegisterServer2(FALSE);
}
