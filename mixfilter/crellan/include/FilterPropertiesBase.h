#pragma once
// A property page for any filter that publishes ISettingsInterface. It holds the filter's
// settings store while connected, and reports itself changed when the user changes one of
// its controls: a button clicked, a selection or slider moved, text typed.

#include <streams.h>

#include "ISettingsInterface.h"

class FilterPropertiesBase : public CBasePropertyPage {
public:
    FilterPropertiesBase(LPCTSTR pName, LPUNKNOWN pUnk, int dialogId, int titleId);
    ~FilterPropertiesBase() override;

    // Refuses an object without a settings store with that object's own answer.
    HRESULT OnConnect(IUnknown* pUnknown) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

    // Sets the page's controls from the filter's settings once the dialog exists.
    virtual HRESULT UpdateControlsFromSettings() = 0;

protected:
    ISettingsInterface* m_pSettings; // referenced while connected
};
