// An in-process server for the two endpoint-policy classes that records what it is asked,
// for the tests of the capture-endpoint set-up. It lays out the interfaces' tables of
// functions by its own slot numbers, apart from the program's declarations, and answers
// every slot: a call to one that the program should not use is recorded as well.

#include <windows.h>
#include <mmdeviceapi.h>
#include <objbase.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>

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

// Where the operations sit in each policy interface's table of functions, counted from
// QueryInterface at 0, as the system lays the interfaces out: IUnknown's three, the
// operations the program never calls (nine on 6.0, ten later), then SetDefault and
// SetVisibility. Numbered here rather than taken from the program's declarations, so that a
// slot shifted there reaches the wrong function here and shows in the record.
struct PolicyLayout {
    const IID* interfaceId;
    size_t setDefault;
    size_t setVisibility;
};
const PolicyLayout kPolicy60Layout = {&kInterfaceEndpointPolicy60, 12, 13};
const PolicyLayout kPolicyLayout = {&kInterfaceEndpointPolicy, 13, 14};

// Every table has more slots than either interface, so that a call past its end is recorded
// as well rather than jumping nowhere.
const size_t kSlots = 20;

using AnyFunction = void (*)();

// A policy object as COM lays objects out: its table of functions first.
struct PolicyObject {
    const AnyFunction* table;
    LONG references;
    const PolicyLayout* layout;
};

HRESULT STDMETHODCALLTYPE QueryInterfaceSlot(PolicyObject* self, REFIID iid, void** object);

ULONG STDMETHODCALLTYPE AddRefSlot(PolicyObject* self)
{
    return InterlockedIncrement(&self->references);
}

ULONG STDMETHODCALLTYPE ReleaseSlot(PolicyObject* self)
{
    const LONG left = InterlockedDecrement(&self->references);
    if (left == 0) {
        delete self;
        InterlockedDecrement(&g_liveObjects);
    }
    return left;
}

HRESULT STDMETHODCALLTYPE SetDefaultSlot(PolicyObject*, LPCWSTR endpointId, ERole role)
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

HRESULT STDMETHODCALLTYPE SetVisibilitySlot(PolicyObject*, LPCWSTR endpointId, INT visible)
{
    Record(L"SetVisibility " + std::wstring(endpointId ? endpointId : L"(null)") + L" " + std::to_wstring(visible) +
           L" " + ThreadApartment());
    return S_OK;
}

// Any other slot: recorded, as the program should never call it.
template <size_t Slot>
HRESULT STDMETHODCALLTYPE UnusedSlot(PolicyObject*)
{
    Record(L"slot " + std::to_wstring(Slot));
    return E_NOTIMPL;
}

template <size_t... Slot>
std::array<AnyFunction, kSlots> UnusedTable(std::index_sequence<Slot...>)
{
    return {reinterpret_cast<AnyFunction>(&UnusedSlot<Slot>)...};
}

std::array<AnyFunction, kSlots> TableFor(const PolicyLayout& layout)
{
    std::array<AnyFunction, kSlots> table = UnusedTable(std::make_index_sequence<kSlots>());
    table[0] = reinterpret_cast<AnyFunction>(&QueryInterfaceSlot);
    table[1] = reinterpret_cast<AnyFunction>(&AddRefSlot);
    table[2] = reinterpret_cast<AnyFunction>(&ReleaseSlot);
    table[layout.setDefault] = reinterpret_cast<AnyFunction>(&SetDefaultSlot);
    table[layout.setVisibility] = reinterpret_cast<AnyFunction>(&SetVisibilitySlot);
    return table;
}

const std::array<AnyFunction, kSlots> g_policy60Table = TableFor(kPolicy60Layout);
const std::array<AnyFunction, kSlots> g_policyTable = TableFor(kPolicyLayout);

HRESULT STDMETHODCALLTYPE QueryInterfaceSlot(PolicyObject* self, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, *self->layout->interfaceId)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRefSlot(self);
    *object = self;
    return S_OK;
}

// A new policy object of the class, with one reference for the caller.
PolicyObject* CreatePolicy(const CLSID& classId)
{
    const bool vista = IsEqualCLSID(classId, kClassEndpointPolicy60);
    auto* policy = new (std::nothrow)
        PolicyObject{vista ? g_policy60Table.data() : g_policyTable.data(), 1, vista ? &kPolicy60Layout : &kPolicyLayout};
    if (policy)
        InterlockedIncrement(&g_liveObjects);
    return policy;
}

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
        PolicyObject* created = CreatePolicy(m_classId);
        if (!created)
            return E_OUTOFMEMORY;
        const HRESULT hr = QueryInterfaceSlot(created, iid, object);
        ReleaseSlot(created);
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
    if (!IsEqualCLSID(classId, kClassEndpointPolicy) && !IsEqualCLSID(classId, kClassEndpointPolicy60))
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
