#include <gtest/gtest.h>

#include <streams.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "CaptureTestIds.h"
#include "CaptureTesting.h"
#include "DSCaptureSession.h"
#include "GraphTesting.h"

namespace {

const std::wstring kSoftwareDevices = L"@device:sw:{33D9A762-90C8-11D0-BD43-00A0C911CE86}\\";

typedef std::vector<std::pair<std::wstring, std::wstring>> Entries;

// Ordinal order of UTF-16 code units, written out here rather than taken from a library.
bool OrdinalLess(const std::wstring& a, const std::wstring& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const unsigned ua = static_cast<unsigned short>(a[i]);
        const unsigned ub = static_cast<unsigned short>(b[i]);
        if (ua != ub)
            return ua < ub;
    }
    return a.size() < b.size();
}

Entries SortedListing()
{
    Entries entries;
    for (const MonikerEntry& entry : ListAudioCaptureMonikers())
        entries.emplace_back(entry.displayName, entry.friendlyName);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return OrdinalLess(a.first, b.first); });
    return entries;
}

Entries MapEntries(const DSDeviceMap& map)
{
    Entries entries;
    for (const auto& entry : map)
        entries.emplace_back(entry.first.str(), entry.second.str());
    return entries;
}

class CaptureSessionTest : public ::testing::Test {
protected:
    StaApartment m_com;
};

TEST_F(CaptureSessionTest, DeviceMapListsEveryCaptureDeviceInOrdinalOrderOfDisplayNames)
{
    // Other test programs may register capture sources meanwhile: compare with a listing
    // that did not change while the session was made.
    Entries before, map, after;
    for (int attempt = 0; attempt < 5; ++attempt) {
        before = SortedListing();
        DSCaptureSession session;
        map = MapEntries(session.GetEnumGraph()->GetDeviceMap());
        after = SortedListing();
        if (before == after)
            break;
    }
    ASSERT_EQ(before, after) << "the capture devices kept changing";
    EXPECT_EQ(map, before);

    // The test filters' instance names sort upper case first and a prefix before what
    // extends it; the system's own devices ("cm") come before software ones ("sw").
    const Entries expectedTestDevices = {
        {kSoftwareDevices + L"LARK unknown", CAPTURE_UNKNOWN_AUDIO_NAME},
        {kSoftwareDevices + L"Lark", CAPTURE_48000_FIRST_NAME},
        {kSoftwareDevices + L"Lark Without buffers", CAPTURE_WITHOUT_BUFFER_NEGOTIATION_NAME},
        {kSoftwareDevices + L"Lark busy", CAPTURE_THAT_WILL_NOT_RUN_NAME},
        {kSoftwareDevices + L"Lark extensible", CAPTURE_EXTENSIBLE_ONLY_NAME},
        {kSoftwareDevices + L"Lark held", CAPTURE_THAT_WILL_NOT_PAUSE_NAME},
        {kSoftwareDevices + L"Lark mute", CAPTURE_THAT_DELIVERS_NOTHING_NAME},
        {kSoftwareDevices + L"Lark stuck", CAPTURE_THAT_WILL_NOT_STOP_NAME},
        {kSoftwareDevices + L"lark without stream config", CAPTURE_WITHOUT_STREAM_CONFIG_NAME},
    };
    Entries testDevices;
    std::copy_if(map.begin(), map.end(), std::back_inserter(testDevices),
                 [](const auto& entry) { return entry.second.compare(0, 17, L"Lark Test Capture") == 0; });
    EXPECT_EQ(testDevices, expectedTestDevices);

    EXPECT_EQ(std::count_if(map.begin(), map.end(), [](const auto& e) { return e.second == kLoopbackSource; }), 1);
    const auto microphone = std::find_if(map.begin(), map.end(), [](const auto& e) { return e.second == kTestMicrophone; });
    ASSERT_NE(microphone, map.end());
    EXPECT_EQ(microphone->first, L"@device:cm:{33D9A762-90C8-11D0-BD43-00A0C911CE86}\\Monitor of LarkMic");
    EXPECT_LT(microphone - map.begin(), std::find(map.begin(), map.end(), expectedTestDevices[0]) - map.begin());
}

TEST_F(CaptureSessionTest, BindByDisplayNameBindsTheDeviceOrLeavesItEmpty)
{
    const struct {
        std::wstring displayName;
        int result;
        std::wstring friendlyName; // empty: nothing bound
        const CLSID* filterClass;
    } cases[] = {
        {DisplayNameOf(kTestMicrophone), 0, kTestMicrophone, &CLSID_AudioRecord},
        {kSoftwareDevices + CAPTURE_48000_FIRST_INSTANCE, 0, CAPTURE_48000_FIRST_NAME, &CLSID_Capture48000First},
        {L"this is no moniker", -2, L"", nullptr},
        {L"", -2, L"", nullptr},
        {kMissingDevice, -2, L"", nullptr},
        {kSoftwareDevices + L"No Such Instance", -2, L"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.displayName);
        DSAudioCaptureDevice device;
        EXPECT_EQ(device.BindByDisplayName(c.displayName.c_str()), c.result);
        EXPECT_EQ(device.GetFriendlyName().str(), c.friendlyName);
        if (!c.filterClass) {
            EXPECT_TRUE(device.GetDisplayName().IsEmpty());
            EXPECT_EQ(device.GetFilter(), nullptr);
            continue;
        }
        EXPECT_EQ(device.GetDisplayName().str(), c.displayName);
        ASSERT_NE(device.GetFilter(), nullptr);
        CLSID filterClass = GUID_NULL;
        EXPECT_EQ(device.GetFilter()->GetClassID(&filterClass), S_OK);
        EXPECT_EQ(filterClass, *c.filterClass);
    }
}

TEST_F(CaptureSessionTest, GetPinCountsPinsOfOneDirectionAndHandsOverOneReference)
{
    CaptureServer server;
    ComPtr<IBaseFilter> filter = server.Create(CLSID_TestPassThrough);
    ASSERT_TRUE(filter);
    const ULONG references = RefCount(filter.Get());
    const struct {
        PIN_DIRECTION direction;
        int n;
        const wchar_t* pinId; // null: no pin
    } cases[] = {
        {PINDIR_INPUT, 0, L"In"},   {PINDIR_OUTPUT, 0, L"Out"}, {PINDIR_INPUT, 1, nullptr},
        {PINDIR_OUTPUT, 1, nullptr}, {PINDIR_INPUT, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << ", n " << c.n);
        IPin* pin = DSGraph::GetPin(filter.Get(), c.direction, c.n);
        if (!c.pinId) {
            EXPECT_EQ(pin, nullptr);
        } else {
            ASSERT_NE(pin, nullptr);
            LPWSTR id = nullptr;
            ASSERT_EQ(pin->QueryId(&id), S_OK);
            EXPECT_STREQ(id, c.pinId);
            CoTaskMemFree(id);
            pin->Release();
        }
        EXPECT_EQ(RefCount(filter.Get()), references);
    }
}

// True when the calling thread is in COM: entering again only counts up.
bool ThreadInCom()
{
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(hr))
        CoUninitialize();
    return hr == S_FALSE || hr == RPC_E_CHANGED_MODE;
}

TEST(CaptureSessionCom, SessionWithoutRecordingGraphEntersComAndLeavesItOnce)
{
    // On a thread outside COM, and on one that entered the apartment once already.
    for (const bool alreadyInCom : {false, true}) {
        SCOPED_TRACE(alreadyInCom ? "thread already in COM" : "thread outside COM");
        std::thread([alreadyInCom] {
            if (alreadyInCom) {
                ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
            }
            {
                DSCaptureSession session;
                EXPECT_TRUE(ThreadInCom());
                EXPECT_NE(session.GetEnumGraph()->GetGraphBuilder(), nullptr);
                EXPECT_EQ(session.GetRecordingGraph(), nullptr);
                EXPECT_TRUE(session.GetDevices().empty());
                // Nothing to run, pause or stop: a Run does not pass for a running graph.
                EXPECT_TRUE(FAILED(session.Run()));
                session.Pause();
                session.Stop();
            }
            EXPECT_EQ(ThreadInCom(), alreadyInCom);
            if (alreadyInCom) {
                CoUninitialize();
                EXPECT_FALSE(ThreadInCom());
            }
        }).join();
    }
}

// The session is made on the start-up worker and destroyed on the UI thread: each thread
// leaves exactly the apartment it entered, and the device map outlives the worker's apartment.
TEST(CaptureSessionCom, EachThreadLeavesWhatItEntered)
{
    std::unique_ptr<DSCaptureSession> session;
    std::thread([&session] {
        session = std::make_unique<DSCaptureSession>();
        EXPECT_TRUE(ThreadInCom());
        session->LeaveCreatingThread();
        EXPECT_FALSE(ThreadInCom());
        EXPECT_EQ(session->GetEnumGraph()->GetGraphBuilder(), nullptr);
        session->LeaveCreatingThread();
        EXPECT_FALSE(ThreadInCom());
    }).join();
    ASSERT_NE(session, nullptr);
    const DSDeviceMap devices = session->GetEnumGraph()->GetDeviceMap();
    EXPECT_TRUE(std::any_of(devices.begin(), devices.end(), [](const auto& e) { return e.second == kTestMicrophone; }));

    std::thread([&session] {
        // The destroying thread is in its own apartment, once, and stays in it.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        session.reset();
        EXPECT_TRUE(ThreadInCom());
        CoUninitialize();
        EXPECT_FALSE(ThreadInCom());
    }).join();
}

// Each filter of the recording graph that is not stopped, by name.
std::vector<std::wstring> FiltersNotStopped(DSCaptureSession& session)
{
    std::vector<std::wstring> names;
    ComPtr<IEnumFilters> filters;
    if (FAILED(session.GetRecordingGraph()->GetGraphBuilder()->EnumFilters(&filters)))
        return {L"(no filters listed)"};
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        FILTER_STATE state = State_Running;
        FILTER_INFO info = {};
        filter->QueryFilterInfo(&info);
        if (info.pGraph)
            info.pGraph->Release();
        if (FAILED(filter->GetState(0, &state)) || state != State_Stopped)
            names.push_back(info.achName);
        filter.Reset();
    }
    return names;
}

// A device that will not start refuses the Run with its own result, whether it fails as the
// graph pauses or as it runs. Every filter is stopped again afterwards, and the graph can be
// let go of. That runs on a thread of its own, so that a release that never returns fails
// the case instead of blocking the test (the thread is then left to itself).
TEST(CaptureSessionRun, ARunThatFailsLeavesEveryFilterStoppedAndTheGraphCanBeLetGo)
{
    struct Case {
        const char* what;
        const wchar_t* instance;
        HRESULT result;
    };
    const Case cases[] = {
        {"a filter that will not run", CAPTURE_THAT_WILL_NOT_RUN_INSTANCE, CAPTURE_THAT_WILL_NOT_RUN_RESULT},
        {"a filter that will not pause", CAPTURE_THAT_WILL_NOT_PAUSE_INSTANCE, CAPTURE_THAT_WILL_NOT_PAUSE_RESULT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(done, nullptr);
        std::thread([c, done] {
            {
                DSCaptureSession session;
                const CaptureFormat format = {44100, 16, 2};
                const std::wstring device = kSoftwareDevices + c.instance;
                IBaseFilter* mixer = nullptr;
                session.BuildRecordingGraph(&mixer, &format, 1, device.c_str());
                if (mixer)
                    mixer->Release();
                if (session.GetRecordingGraph()) {
                    EXPECT_EQ(session.Run(), c.result);
                    EXPECT_EQ(FiltersNotStopped(session), std::vector<std::wstring>{});
                } else {
                    ADD_FAILURE() << "no recording graph was built";
                }
            }
            SetEvent(done);
        }).detach();
        const bool released = WaitForSingleObject(done, 60000) == WAIT_OBJECT_0;
        EXPECT_TRUE(released) << "letting the graph go never returned";
        if (released)
            CloseHandle(done);
    }
}

} // namespace
