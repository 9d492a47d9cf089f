#pragma once
// COM object support: object counting for DllCanUnloadNow, the non-delegating IUnknown that
// makes aggregation possible, and the forwarding IUnknown that interface parts declare.

#include <windows.h>
#include <unknwn.h>

// Every kit object counts itself, so a server knows when nothing of it is alive.
class CBaseObject {
public:
    explicit CBaseObject(LPCTSTR pName);
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    static LONG ObjectsActive() { return m_cObjects; }

private:
    static LONG m_cObjects;
    LPCTSTR m_pName; // for debugging only; not copied
};

// The IUnknown of an object as seen by its aggregating outer object.
struct INonDelegatingUnknown {
    virtual STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual STDMETHODIMP_(ULONG) NonDelegatingAddRef() = 0;
    virtual STDMETHODIMP_(ULONG) NonDelegatingRelease() = 0;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk);
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CUnknown() override;

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // The unknown that QueryInterface, AddRef and Release of every interface part go to:
    // the outer object when aggregated, this object's own non-delegating one otherwise.
    LPUNKNOWN GetOwner() const { return m_pUnknown; }

protected:
    volatile LONG m_cRef;

private:
    LPUNKNOWN const m_pUnknown;
};

// Hands out pUnk as the requested interface with one reference added.
HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv);

// The IUnknown methods of an interface part: all three go to the owning unknown.
#define DECLARE_IUNKNOWN                                                       \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override              \
    {                                                                          \
        return GetOwner()->QueryInterface(riid, ppv);                          \
    }                                                                          \
    STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }    \
    STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }
