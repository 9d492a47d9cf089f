#pragma once
// The class factory that serves the rows of g_Templates, and the DLL entry point that keeps
// the module instance. A server's DllMain hands every notification to DllEntryPoint; the kit
// defines DllGetClassObject and DllCanUnloadNow, which the server exports.

#include <windows.h>
#include <unknwn.h>

#include "ComBase.h"
#include "FactoryTemplate.h"

// A factory counts as a live object of the server: a host that still holds one will call
// into the module again, so the module must not be unloaded under it.
class CClassFactory : public IClassFactory, public CBaseObject {
public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate);
    ~CClassFactory() override = default;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** pv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

    static BOOL IsLocked() { return m_cLocked > 0; }

private:
    volatile LONG m_cRef;
    const CFactoryTemplate* m_pTemplate;
    static volatile LONG m_cLocked;
};

BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv);
