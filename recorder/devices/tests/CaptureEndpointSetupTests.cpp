/*
 * Checks which policy calls the endpoint setup makes by letting a test policy server record them
 * while a feigned Windows version selects the policy class. The calls under test run on fresh
 * threads, so that each case chooses its COM apartment and can compare it before and after.
 * Expected calls are built from the endpoints the machine really enumerates, of which the first
 * test needs at least two. The last test starts no server and needs the policy classes to be
 * unregistered.
 */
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
#include "PolicyServer.h"
#include "ScopedOsVersion.h"
#include "ThreadApartment.h"

namespace {

using policyserver::ClassKey;
using policyserver::PolicyServer;
using policyserver::Text;

// Runs work on a thread of its own, which starts without an apartment.
void OnNewThread(const std::function<void()>& work)
{
    std::thread thread(work);
    // Joining before the return keeps the caller's locals alive for lambdas that capture them by
    // reference, and makes their results readable afterwards.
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
                // GetId hands over a string allocated by COM. It is copied into the list before it
                // is freed.
                if (SUCCEEDED(endpoints->Item(i, &endpoint)) && SUCCEEDED(endpoint->GetId(&id))) {
                    ids.push_back(id);
                    CoTaskMemFree(id);
                }
                // Released here even when GetId failed after Item had succeeded.
                if (endpoint)
                    endpoint->Release();
            }
            endpoints->Release();
        }
        // The interface pointers must be gone before CoUninitialize closes the thread's apartment.
        if (enumerator)
            enumerator->Release();
        CoUninitialize();
    });
    // A failed enumeration gives an empty list, which the caller's check for two endpoints turns
    // into a test failure.
    return ids;
}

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
    // A thread without an apartment is expected to make its calls in the MTA, while one already in
    // an STA makes them there. Version 6.0 takes the separate class and interface pair with suffix
    // 60.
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
        // The whole call list is compared below, so calls and refusals of the previous case must
        // not linger.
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
            // Gives back the test's own reference only. Had the setup entered COM once more
            // without leaving, the thread would still be in an apartment at the next probe.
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
        // Order counts as well: two endpoints give six entries, with the three calls of the first
        // endpoint before those of the second.
        EXPECT_EQ(server.Calls(), expected);
        // With endpoints A, B and C where C refuses, B was the last one accepted and stays the
        // default. The refusal does not turn the overall result false.
        EXPECT_EQ(server.ConsoleDefault(), c.refuseLast ? endpoints[endpoints.size() - 2] : endpoints.back());
        EXPECT_EQ(server.LiveObjects(), 0) << "every policy object is released";
    }
}

// The HRESULT of the last policy call comes back unchanged. A refused call is still recorded, so
// it counts three calls like an accepted one; version 5 makes none and returns 0.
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
        // Starts as a value that no case expects, so a result that was never assigned fails the
        // comparison.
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

// Covers the failure to create the policy object: the single call reports it, while the call for
// all endpoints still returns true and leaves the apartment alone.
TEST(EnableAllCaptureEndpoints, WithoutThePolicyClassesNothingChangesAndNothingIsSaid)
{
    for (const CLSID* classId : {&kClassEndpointPolicy, &kClassEndpointPolicy60}) {
        HKEY key = nullptr;
        // With a class registered, the calls below would reach a real policy object and the
        // expected error would not appear.
        ASSERT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, ClassKey(*classId).c_str(), 0, KEY_READ, &key), ERROR_SUCCESS)
            << "the policy classes must not be registered for this test";
    }
    // Minor version 0 selects the class with suffix 60 and minor version 1 the other, so both
    // failures are tried.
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
                // The apartment of the first call has been left by now. The STA case enters a new
                // one, while the other case goes on with none, so that the setup has to enter and
                // leave COM itself.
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
