#pragma once
// CBasePropertyPage: an OLE property page built from a dialog resource of the server module,
// with hooks for connecting to the object, activation and the dialog's messages.

#include <windows.h>
#include <ocidl.h>

#include "ComBase.h"

class CBasePropertyPage : public IPropertyPage, public CUnknown {
public:
    // DialogId and TitleId name a dialog and a string of the module in g_hInst.
    CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId);
    ~CBasePropertyPage() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The last release disconnects a still connected object first, while the derived
    // page's OnDisconnect can still run, and destroys a dialog still shown.
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // The kit's hooks, in this order.
    virtual HRESULT OnConnect(IUnknown* pUnknown);
    virtual HRESULT OnDisconnect();
    virtual HRESULT OnActivate();
    virtual HRESULT OnDeactivate();
    virtual HRESULT OnApplyChanges();
    virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // IPropertyPage
    STDMETHODIMP SetPageSite(IPropertyPageSite* pPageSite) override;
    STDMETHODIMP Activate(HWND hwndParent, LPCRECT prect, BOOL fModal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* pPageInfo) override;
    STDMETHODIMP SetObjects(ULONG cObjects, IUnknown** ppUnk) override;
    STDMETHODIMP Show(UINT nCmdShow) override;
    STDMETHODIMP Move(LPCRECT prect) override;
    STDMETHODIMP IsPageDirty() override;
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCOLESTR lpszHelpDir) override;
    STDMETHODIMP TranslateAccelerator(MSG* lpMsg) override;

protected:
    HWND m_hwnd;                    // the page's dialog while active
    HWND m_Dlg;                     // the same, as the dialog procedure knows it
    IPropertyPageSite* m_pPageSite; // referenced while set
    BOOL m_bDirty;
    BOOL m_bObjectSet;
    int m_TitleId;
    int m_DialogId;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The dialog's size in pixels, measured on a hidden instance of it.
    HRESULT GetDialogSize(SIZE* pSize);
};
