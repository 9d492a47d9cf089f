#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <mmdeviceapi.h>
#include <objbase.h>
#include <shlwapi.h>

#include "CaptureEndpointSetup.h"
#include "EndpointPolicyTestServer.h"
#include "ScopedOsVersion.h"
#include "ThreadApartment.h"

namespace {

const wchar_t kServerDll[] = L"EndpointPolicyTestServer.dll";

std::wstring Text(const GUID& guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

std::wstring ClassKey(const CLSID& classId)
{
    return L"CLSID\\" + Text(classId);
}

// Runs work on a thread of its own, which starts without an apartment.
void OnNewThread(const std::function<void()>& work)
{
    std::thread thread(work);
    thread.join();
}

// The ids of the machine's capture endpoints in every state, in enumeration order.
std::vector<std::wstring> CaptureEndpointIds()
{
    std::vector<std::wstring> ids;
    OnNewThread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        IMMDeviceEnumerator* enumerator = nullptr;
        IMMDeviceCollection* endpoints = nullptr;
        if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                       __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator))) &&
            SUCCEEDED(enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATEMASK_ALL, &endpoints))) {
            UINT count = 0;
            endpoints->GetCount(&count);
            for (UINT i = 0; i < count; ++i) {
                IMMDevice* endpoint = nullptr;
                LPWSTR id = nullptr;
                if (SUCCEEDED(endpoints->Item(i, &endpoint)) && SUCCEEDED(endpoint->GetId(&id))) {
                    ids.push_back(id);
                    CoTaskMemFree(id);
                }
                if (endpoint)
                    endpoint->Release();
            }
            endpoints->Release();
        }
        if (enumerator)
            enumerator->Release();
        CoUninitialize();
    });
    return ids;
}

// The recording policy server, registered under both policy classes while alive.
class PolicyServer {
public:
    PolicyServer()
    {
        wchar_t exe[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring path = exe;
        path = path.substr(0, path.find_last_of(L'\\') + 1) + kServerDll;
        m_module = LoadLibraryW(path.c_str());
        if (!m_module) {
            ADD_FAILURE() << "cannot load the policy test server";
            return;
        }
        m_reset = Function<PolicyServerResetFn>("PolicyServerReset");
        m_refuse = Function<PolicyServerRefuseDefaultFn>("PolicyServerRefuseDefault");
        m_calls = Function<PolicyServerCallsFn>("PolicyServerCalls");
        m_default = Function<PolicyServerConsoleDefaultFn>("PolicyServerConsoleDefault");
        m_live = Function<PolicyServerLiveObjectsFn>("PolicyServerLiveObjects");
        for (const CLSID* classId : {&kClassEndpointPolicy, &kClassEndpointPolicy60})
            Register(*classId, path);
        m_reset();
    }
    ~PolicyServer()
    {
        for (const CLSID* classId : {&kClassEndpointPolicy, &kClassEndpointPolicy60})
            SHDeleteKeyW(HKEY_CLASSES_ROOT, ClassKey(*classId).c_str());
        if (m_module)
            FreeLibrary(m_module);
    }
    PolicyServer(const PolicyServer&) = delete;
    PolicyServer& operator=(const PolicyServer&) = delete;

    void Reset() { m_reset(); }
    void RefuseDefault(const std::wstring& id) { m_refuse(id.c_str()); }
    std::vector<std::wstring> Calls() const
    {
        const std::wstring text = Read(m_calls);
        std::vector<std::wstring> lines;
        size_t start = 0;
        for (size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }
    std::wstring ConsoleDefault() const { return Read(m_default); }
    LONG LiveObjects() const { return m_live(); }

private:
    template <typename Fn>
    Fn Function(const char* name)
    {
        FARPROC address = GetProcAddress(m_module, name);
        EXPECT_NE(address, nullptr) << name;
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
    }
    static void Register(const CLSID& classId, const std::wstring& path)
    {
        HKEY key = nullptr;
        const std::wstring name = ClassKey(classId) + L"\\InprocServer32";
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::wstring both = L"Both";
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
        RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(both.c_str()),
                       static_cast<DWORD>((both.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    static std::wstring Read(int (*read)(wchar_t*, int))
    {
        std::wstring text(read(nullptr, 0), L'\0');
        read(&text[0], static_cast<int>(text.size()) + 1);
        return text;
    }

    HMODULE m_module = nullptr;
    PolicyServerResetFn m_reset = nullptr;
    PolicyServerRefuseDefaultFn m_refuse = nullptr;
    PolicyServerCallsFn m_calls = nullptr;
    PolicyServerConsoleDefaultFn m_default = nullptr;
    PolicyServerLiveObjectsFn m_live = nullptr;
};

// What the server should be asked for one endpoint: a policy object of the class for the
// version, then visibility, then the console default (role 0), in the given apartment.
std::vector<std::wstring> CallsFor(const std::wstring& id, const CLSID& classId, const IID& iid,
                                   const std::wstring& apartment)
{
    return {L"create " + Text(classId) + L" " + Text(iid), L"SetVisibility " + id + L" 1 " + apartment,
            L"SetDefault " + id + L" 0 " + apartment};
}

TEST(EnableAllCaptureEndpoints, EveryCaptureEndpointIsMadeVisibleAndTheConsoleDefaultInTurn)
{
    const std::vector<std::wstring> endpoints = CaptureEndpointIds();
    ASSERT_GE(endpoints.size(), 2u) << "the test sound server has a capture endpoint per sink monitor";
    struct {
        const char* what;
        DWORD major, minor;
        bool threadInSta;
        bool refuseLast;
        const CLSID* classId;
        const IID* iid;
        const wchar_t* apartment;
    } cases[] = {
        {"Windows 7 on a thread without apartment", 6, 1, false, false, &kClassEndpointPolicy, &kInterfaceEndpointPolicy,
         L"MTA"},
        {"Windows 10 on a thread in a single-threaded apartment", 10, 0, true, false, &kClassEndpointPolicy,
         &kInterfaceEndpointPolicy, L"STA"},
        {"Windows Vista", 6, 0, false, false, &kClassEndpointPolicy60, &kInterfaceEndpointPolicy60, L"MTA"},
        {"the last endpoint refuses", 6, 1, true, true, &kClassEndpointPolicy, &kInterfaceEndpointPolicy, L"STA"},
    };
    PolicyServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.Reset();
        if (c.refuseLast)
            server.RefuseDefault(endpoints.back());
        ScopedOsVersion version(c.major, c.minor);
        bool result = false;
        std::wstring during, after, afterOwnLeave;
        OnNewThread([&] {
            if (c.threadInSta)
                CoInitialize(nullptr);
            during = ThreadApartment();
            result = EnableAllCaptureEndpoints();
            after = ThreadApartment();
            if (c.threadInSta)
                CoUninitialize();
            afterOwnLeave = ThreadApartment();
        });
        EXPECT_TRUE(result);
        EXPECT_EQ(after, during) << "the thread's apartment is left as it was";
        EXPECT_EQ(afterOwnLeave, L"none") << "no apartment reference is left behind";

        std::vector<std::wstring> expected;
        for (const std::wstring& id : endpoints) {
            const std::vector<std::wstring> calls = CallsFor(id, *c.classId, *c.iid, c.apartment);
            expected.insert(expected.end(), calls.begin(), calls.end());
        }
        EXPECT_EQ(server.Calls(), expected);
        EXPECT_EQ(server.ConsoleDefault(), c.refuseLast ? endpoints[endpoints.size() - 2] : endpoints.back());
        EXPECT_EQ(server.LiveObjects(), 0) << "every policy object is released";
    }
}

TEST(SetDefaultCaptureEndpoint, ReturnsTheResultOfTheSetDefaultCall)
{
    PolicyServer server;
    struct {
        const char* what;
        DWORD major;
        bool refuse;
        HRESULT result;
        size_t calls;
    } cases[] = {
        {"accepted", 6, false, S_OK, 3},
        {"refused", 6, true, kPolicyServerRefusal, 3},
        {"Windows 5.x does nothing", 5, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.Reset();
        if (c.refuse)
            server.RefuseDefault(L"{0.0.1.00000000}.{test}");
        ScopedOsVersion version(c.major, 1);
        HRESULT result = E_UNEXPECTED;
        OnNewThread([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            result = SetDefaultCaptureEndpoint(L"{0.0.1.00000000}.{test}");
            CoUninitialize();
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(server.Calls().size(), c.calls);
        EXPECT_EQ(server.LiveObjects(), 0);
    }
}

TEST(EnableAllCaptureEndpoints, WithoutThePolicyClassesNothingChangesAndNothingIsSaid)
{
    for (const CLSID* classId : {&kClassEndpointPolicy, &kClassEndpointPolicy60}) {
        HKEY key = nullptr;
        ASSERT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, ClassKey(*classId).c_str(), 0, KEY_READ, &key), ERROR_SUCCESS)
            << "the policy classes must not be registered for this test";
    }
    for (DWORD minor : {0u, 1u}) {
        ScopedOsVersion version(6, minor);
        for (bool threadInSta : {false, true}) {
            SCOPED_TRACE(std::to_string(minor) + (threadInSta ? " in STA" : " without apartment"));
            HRESULT created = S_OK;
            bool result = false;
            std::wstring during, after;
            OnNewThread([&] {
                if (threadInSta)
                    CoInitialize(nullptr);
                else
                    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                created = SetDefaultCaptureEndpoint(L"{0.0.1.00000000}.{test}");
                CoUninitialize();
                if (threadInSta)
                    CoInitialize(nullptr);
                during = ThreadApartment();
                result = EnableAllCaptureEndpoints();
                after = ThreadApartment();
                if (threadInSta)
                    CoUninitialize();
            });
            EXPECT_EQ(created, REGDB_E_CLASSNOTREG);
            EXPECT_TRUE(result);
            EXPECT_EQ(after, during);
        }
    }
}

}  // namespace
