// A minimal in-process COM server: one class, whose objects implement IPersist and
// report the class id, served through DllGetClassObject without any registration.

#include <windows.h>
#include <objbase.h>
#include <ocidl.h>

#include "TestServerIds.h"

namespace {

LONG g_objects = 0;

class TestObject final : public IPersist {
public:
    TestObject() { InterlockedIncrement(&g_objects); }
    ~TestObject() { InterlockedDecrement(&g_objects); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPersist)) {
            *object = static_cast<IPersist*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override
    {
        *id = CLSID_HobwickTestObject;
        return S_OK;
    }

private:
    LONG m_references = 1;
};

class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* created = new TestObject;
        const HRESULT result = created->QueryInterface(iid, object);
        created->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    LONG m_references = 1;
};

} // namespace

extern "C" HRESULT STDAPICALLTYPE TestServerGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    *object = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_HobwickTestObject))
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new Factory;
    const HRESULT result = factory->QueryInterface(iid, object);
    factory->Release();
    return result;
}

extern "C" HRESULT STDAPICALLTYPE TestServerRegister()
{
    SetEnvironmentVariableW(TEST_SERVER_REGISTERED_VARIABLE, L"1");
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE TestServerUnregister()
{
    SetEnvironmentVariableW(TEST_SERVER_UNREGISTERED_VARIABLE, L"1");
    return S_OK;
}

extern "C" LONG TestServerObjectCount()
{
    return g_objects;
}
