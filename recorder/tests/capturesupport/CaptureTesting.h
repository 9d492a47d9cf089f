#pragma once
// What the capture tests share: the test microphone, an independent listing of the audio
// capture category, the capture test server, and looks into a built graph.

#include <gtest/gtest.h>

#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

// The test PulseAudio's default source: the monitor of a null sink with a 440 Hz tone.
extern const wchar_t kTestMicrophone[];
// Parses as a device moniker of the audio capture category, but no such device exists.
extern const wchar_t kMissingDevice[];

// Enters a single-threaded apartment for a test's lifetime, as the recorder's threads do.
class StaApartment {
public:
    StaApartment() : m_hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~StaApartment()
    {
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }
    StaApartment(const StaApartment&) = delete;
    StaApartment& operator=(const StaApartment&) = delete;

private:
    HRESULT m_hr;
};

struct MonikerEntry {
    std::wstring displayName;
    std::wstring friendlyName;
};

// Every device moniker of the audio capture category, in the system enumerator's order.
std::vector<MonikerEntry> ListAudioCaptureMonikers();
// The display name of the first device with that friendly name; empty when none.
std::wstring DisplayNameOf(const std::wstring& friendlyName);
// The capture filter behind a display name, bound here without the recorder's code.
ComPtr<IBaseFilter> BindFilter(const std::wstring& displayName);

// CaptureTestServer.dll, loaded from the program's folder. The module stays loaded, as COM
// would keep it: its filters may outlive a test's last reference by a graph's.
class CaptureServer {
public:
    CaptureServer();
    CaptureServer(const CaptureServer&) = delete;
    CaptureServer& operator=(const CaptureServer&) = delete;

    // A new filter of that class straight from the server's class factory.
    ComPtr<IBaseFilter> Create(REFCLSID clsid) const;
    // Its capture filters in the audio capture category (and its classes), or out again.
    HRESULT Register() const;
    HRESULT Unregister() const;

private:
    HMODULE m_module;
};

// The filter at the other end of a pin's connection; null when unconnected.
ComPtr<IBaseFilter> PeerFilter(IPin* pPin);
// The pin's allocator properties, from the input pin's IMemInputPin; false without one.
bool AllocatorOf(IPin* pInputPin, ALLOCATOR_PROPERTIES* pProperties);
// The WAVEFORMATEX of a type, or null when its block is too short for one.
const WAVEFORMATEX* WaveOf(const AM_MEDIA_TYPE& type);
// The bytes of a type's format block.
std::vector<BYTE> FormatBytes(const AM_MEDIA_TYPE& type);
// The format block of the current format of the filter's first output pin, read through
// IAMStreamConfig::GetFormat; empty when it cannot be read.
std::vector<BYTE> CurrentCaptureFormat(IBaseFilter* pFilter);

// The loopback capture source's friendly name.
extern const wchar_t kLoopbackSource[];

// Registers the capture test server's filters and the loopback capture source for the whole
// test program, and leaves the machine as it found them when it ends; the tests that list
// and bind capture devices by name rely on it.
class CaptureDevicesEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    CaptureServer m_server;
    HMODULE m_loopback = nullptr;
    bool m_loopbackWasRegistered = false;
};
