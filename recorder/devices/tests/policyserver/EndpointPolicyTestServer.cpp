// An in-process server for the two endpoint-policy classes that records what it is asked,
// for the tests of the capture-endpoint set-up. It declares the interfaces the way the
// program does and answers every slot: a call to one that the program should not use is
// recorded as well.

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "EndpointPolicy.h"
#include "EndpointPolicyTestServer.h"
#include "SingleInterface.h"
#include "ThreadApartment.h"

namespace {

std::mutex g_lock;
std::wstring g_calls;
std::wstring g_consoleDefault;
std::set<std::wstring> g_refused;
LONG g_liveObjects = 0;

std::wstring Text(const GUID& guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

void Record(const std::wstring& line)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_calls += line + L"\n";
}

int CopyOut(const std::wstring& text, wchar_t* buffer, int count)
{
    if (buffer && count > 0) {
        const size_t n = std::min(text.size(), static_cast<size_t>(count - 1));
        std::copy_n(text.begin(), n, buffer);
        buffer[n] = L'\0';
    }
    return static_cast<int>(text.size());
}

template <typename Policy, const IID& PolicyId>
class PolicyObject : public SingleInterface<Policy, PolicyId> {
public:
    PolicyObject() { InterlockedIncrement(&g_liveObjects); }
    ~PolicyObject() override { InterlockedDecrement(&g_liveObjects); }

    HRESULT STDMETHODCALLTYPE Unused0() override { return Unused(0); }
    HRESULT STDMETHODCALLTYPE Unused1() override { return Unused(1); }
    HRESULT STDMETHODCALLTYPE Unused2() override { return Unused(2); }
    HRESULT STDMETHODCALLTYPE Unused3() override { return Unused(3); }
    HRESULT STDMETHODCALLTYPE Unused4() override { return Unused(4); }
    HRESULT STDMETHODCALLTYPE Unused5() override { return Unused(5); }
    HRESULT STDMETHODCALLTYPE Unused6() override { return Unused(6); }
    HRESULT STDMETHODCALLTYPE Unused7() override { return Unused(7); }
    HRESULT STDMETHODCALLTYPE Unused8() override { return Unused(8); }

    HRESULT STDMETHODCALLTYPE SetDefault(LPCWSTR endpointId, ERole role) override
    {
        const std::wstring id = endpointId ? endpointId : L"(null)";
        Record(L"SetDefault " + id + L" " + std::to_wstring(role) + L" " + ThreadApartment());
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_refused.count(id))
            return kPolicyServerRefusal;
        if (role == eConsole)
            g_consoleDefault = id;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetVisibility(LPCWSTR endpointId, INT visible) override
    {
        Record(L"SetVisibility " + std::wstring(endpointId ? endpointId : L"(null)") + L" " +
               std::to_wstring(visible) + L" " + ThreadApartment());
        return S_OK;
    }

protected:
    HRESULT Unused(int slot)
    {
        Record(L"slot " + std::to_wstring(slot));
        return E_NOTIMPL;
    }
};

// The interface after 6.0 has one slot more before the two the program uses.
class Policy : public PolicyObject<IEndpointPolicy, IID_IEndpointPolicy> {
public:
    HRESULT STDMETHODCALLTYPE Unused9() override { return Unused(9); }
};
using Policy60 = PolicyObject<IEndpointPolicy60, IID_IEndpointPolicy60>;

class Factory final : public SingleInterface<IClassFactory, IID_IClassFactory> {
public:
    explicit Factory(const CLSID& classId) : m_classId(classId) {}

    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        Record(L"create " + Text(m_classId) + L" " + Text(iid));
        if (outer)
            return CLASS_E_NOAGGREGATION;
        IUnknown* created = nullptr;
        if (m_classId == CLSID_EndpointPolicy)
            created = new (std::nothrow) Policy;
        else
            created = new (std::nothrow) Policy60;
        if (!created)
            return E_OUTOFMEMORY;
        const HRESULT hr = created->QueryInterface(iid, object);
        created->Release();
        return hr;
    }

private:
    const CLSID m_classId;
};

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (classId != CLSID_EndpointPolicy && classId != CLSID_EndpointPolicy60)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) Factory(classId);
    if (!factory)
        return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return g_liveObjects == 0 ? S_OK : S_FALSE;
}

extern "C" void PolicyServerReset()
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_calls.clear();
    g_consoleDefault.clear();
    g_refused.clear();
}

extern "C" void PolicyServerRefuseDefault(LPCWSTR endpointId)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_refused.insert(endpointId);
}

extern "C" int PolicyServerCalls(wchar_t* buffer, int count)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return CopyOut(g_calls, buffer, count);
}

extern "C" int PolicyServerConsoleDefault(wchar_t* buffer, int count)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return CopyOut(g_consoleDefault, buffer, count);
}

extern "C" LONG PolicyServerLiveObjects()
{
    return g_liveObjects;
}
