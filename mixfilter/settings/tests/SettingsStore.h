#pragma once
// A settings store with an identity of its own, as a filter that derives from it has.

#include "CSettingsInterface.h"

class SettingsStore : public CSettingsInterface {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_ISettingsInterface) {
            *object = static_cast<ISettingsInterface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
    STDMETHODIMP_(ULONG) Release() override { return --m_references; }
    void RegisterParameters() override {}

private:
    ULONG m_references = 1;
};
