// A minimal in-process COM server: one class, whose objects implement IPersist and
// report the class id, served through DllGetClassObject without any registration.

#include <windows.h>
#include <objbase.h>
#include <ocidl.h>

#include "TestServerIds.h"

namespace {

LONG g_objects = 0;

// IUnknown of an object that implements one interface besides it, counting its references.
template <class Interface, const IID& InterfaceId>
class SingleInterface : public Interface {
public:
    virtual ~SingleInterface() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, InterfaceId)) {
            *object = static_cast<Interface*>(this);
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

private:
    LONG m_references = 1;
};

class TestObject final : public SingleInterface<IPersist, IID_IPersist> {
public:
    TestObject() { InterlockedIncrement(&g_objects); }
    ~TestObject() override { InterlockedDecrement(&g_objects); }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override
    {
        *id = CLSID_HobwickTestObject;
        return S_OK;
    }
};

class Factory final : public SingleInterface<IClassFactory, IID_IClassFactory> {
public:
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
