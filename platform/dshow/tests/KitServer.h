#pragma once
// The kit's test COM server, loaded by file name as a host loads a filter library.

#include <windows.h>
#include <unknwn.h>

class KitServer {
public:
    typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, void**);
    typedef HRESULT(STDAPICALLTYPE* PlainFn)();

    KitServer() : m_module(LoadLibraryW(L"KitTestServer.dll"))
    {
        if (m_module != nullptr) {
            GetClassObject = Entry<GetClassObjectFn>("DllGetClassObject");
            CanUnloadNow = Entry<PlainFn>("DllCanUnloadNow");
            RegisterServer = Entry<PlainFn>("DllRegisterServer");
            UnregisterServer = Entry<PlainFn>("DllUnregisterServer");
        }
    }
    ~KitServer()
    {
        if (m_module != nullptr) {
            FreeLibrary(m_module);
        }
    }
    KitServer(const KitServer&) = delete;
    KitServer& operator=(const KitServer&) = delete;

    bool Loaded() const
    {
        return GetClassObject != nullptr && CanUnloadNow != nullptr && RegisterServer != nullptr &&
               UnregisterServer != nullptr;
    }
    HMODULE Module() const { return m_module; }

    // An object of the class through the server's class factory.
    HRESULT Create(REFCLSID clsid, REFIID riid, void** ppv, IUnknown* pOuter = nullptr)
    {
        IClassFactory* pFactory = nullptr;
        HRESULT hr = GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&pFactory));
        if (FAILED(hr)) {
            return hr;
        }
        hr = pFactory->CreateInstance(pOuter, riid, ppv);
        pFactory->Release();
        return hr;
    }

    GetClassObjectFn GetClassObject = nullptr;
    PlainFn CanUnloadNow = nullptr;
    PlainFn RegisterServer = nullptr;
    PlainFn UnregisterServer = nullptr;

private:
    template <typename Fn>
    Fn Entry(const char* name) const
    {
        // Through the generic function pointer type, which any function pointer converts from.
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(m_module, name)));
    }

    HMODULE m_module;
};
