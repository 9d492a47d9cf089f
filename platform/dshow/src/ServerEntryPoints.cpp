// The COM server entry points of a kit server, serving the rows of g_Templates.

#include <new>

#include "ClassFactory.h"
#include "ComBase.h"

// One lock count for the whole server, shared by its factories and changed only with interlocked
// calls.
volatile LONG CClassFactory::m_cLocked = 0;

// The count starts at zero; DllGetClassObject takes the first reference.
CClassFactory::CClassFactory(const CFactoryTemplate* pTemplate)
    : CBaseObject(L"Class factory"), m_cRef(0), m_pTemplate(pTemplate)
{
}

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CClassFactory::Release()
{
    // The count is kept in a local because m_cRef is gone after the delete.
    LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0) {
        delete this;
    }
    return static_cast<ULONG>(count);
}

STDMETHODIMP CClassFactory::CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** pv)
{
    if (pv == nullptr) {
        return E_POINTER;
    }
    *pv = nullptr;
    // An aggregated object can only be handed to its outer object as its own IUnknown.
    if (pUnkOuter != nullptr && !IsEqualIID(riid, IID_IUnknown)) {
        return E_NOINTERFACE;
    }
    HRESULT hr = S_OK;
    // Failure can arrive in two ways: no object, where a missing error code becomes E_OUTOFMEMORY,
    // or an object together with a failed hr.
    CUnknown* pObject = m_pTemplate->CreateInstance(pUnkOuter, &hr);
    if (pObject == nullptr) {
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        // Take and drop one reference, which deletes the half-made object.
        pObject->NonDelegatingAddRef();
        pObject->NonDelegatingRelease();
        return hr;
    }
    // This reference guards the object during the query. If the interface is found the count goes
    // 1, 2, 1 and the caller owns what is left; if not, it goes 1, 0 and the object is deleted.
    // The non-delegating calls are needed because the plain ones of an aggregated object go to its
    // outer object.
    pObject->NonDelegatingAddRef();
    hr = pObject->NonDelegatingQueryInterface(riid, pv);
    pObject->NonDelegatingRelease();
    return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL fLock)
{
    if (fLock) {
        InterlockedIncrement(&m_cLocked);
        return S_OK;
    }
    // An unlock without a lock is ignored: counted, it would cancel the host's next lock.
    LONG locked = m_cLocked;
    // The exchange succeeds only if the count has not moved. If it was read as 2 and another
    // thread made it 1, the loop retries with 1 and stores 0.
    while (locked > 0) {
        LONG seen = InterlockedCompareExchange(&m_cLocked, locked - 1, locked);
        if (seen == locked) {
            break;
        }
        locked = seen;
    }
    return S_OK;
}

STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv)
{
    if (pv == nullptr) {
        return E_POINTER;
    }
    *pv = nullptr;
    // The interface is checked before the class, so a wrong interface gives E_NOINTERFACE even for
    // an unknown class id.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) {
        return E_NOINTERFACE;
    }
    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate* pTemplate = &g_Templates[i];
        if (!pTemplate->IsClassID(rClsID)) {
            continue;
        }
        auto* pFactory = new (std::nothrow) CClassFactory(pTemplate);
        if (pFactory == nullptr) {
            return E_OUTOFMEMORY;
        }
        // Raises the count from zero to the one reference the caller receives.
        pFactory->AddRef();
        *pv = static_cast<IClassFactory*>(pFactory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow()
{
    // Either a lock or a live object is enough to keep the DLL loaded.
    return CClassFactory::IsLocked() || CBaseObject::ObjectsActive() != 0 ? S_FALSE : S_OK;
}

BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID)
{
    switch (ulReason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(hInstance);
        // Set before the row hooks run; AMovieDllRegisterServer2 later uses it to find the
        // module's path.
        g_hInst = hInstance;
        for (int i = 0; i < g_cTemplates; ++i) {
            if (g_Templates[i].m_lpfnInit != nullptr) {
                g_Templates[i].m_lpfnInit(TRUE, g_Templates[i].m_ClsID);
            }
        }
        break;
    case DLL_PROCESS_DETACH:
        // The hooks run in table order here too, not in reverse.
        for (int i = 0; i < g_cTemplates; ++i) {
            if (g_Templates[i].m_lpfnInit != nullptr) {
                g_Templates[i].m_lpfnInit(FALSE, g_Templates[i].m_ClsID);
            }
        }
        break;
    default:
        break;
    }
    return TRUE;
}
