// A minimal in-process COM server: one class, whose objects implement IPersist and
// report the class id, served through DllGetClassObject without any registration.

#include <windows.h>
#include <objbase.h>
#include <ocidl.h>

#include "SingleInterface.h"
#include "TestServerIds.h"

namespace {

// Live TestObject instances; factories are not counted.
LONG g_objects = 0;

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

// Refuses aggregation and leaves the object pointer null in that case.
class Factory final : public SingleInterface<IClassFactory, IID_IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* created = new TestObject;
        // A new object starts with one reference and QueryInterface adds the caller's. Release
        // then drops the first, so an unsupported interface ends with the object deleting itself.
        const HRESULT result = created->QueryInterface(iid, object);
        created->Release();
        return result;
    }
    // Accepted but not counted, so a lock does not show in TestServerObjectCount.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

} // namespace

extern "C" HRESULT STDAPICALLTYPE TestServerGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    *object = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_HobwickTestObject))
        return CLASS_E_CLASSNOTAVAILABLE;
    // Same reference pattern as in CreateInstance: the caller ends up with the only reference, or
    // the factory is gone.
    auto* factory = new Factory;
    const HRESULT result = factory->QueryInterface(iid, object);
    factory->Release();
    return result;
}

extern "C" HRESULT STDAPICALLTYPE TestServerRegister()
{
    // Leaves a mark in the process environment, which the loading test can read; the registry is
    // not touched.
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
