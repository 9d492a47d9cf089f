#include "LoopbackCapture.h"

#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <memory>
#include <string>
#include <utility>

#include "CapturePacketReader.h"
#include "DefaultOutputWatch.h"

using Microsoft::WRL::ComPtr;

namespace {

// Long enough that the stream survives the thread being held up for a while.
const REFERENCE_TIME kStreamBuffer = 5000000; // 500 ms

// The endpoint's mix format, freed with the task allocator.
struct MixFormatDeleter {
    void operator()(WAVEFORMATEX* p) const { CoTaskMemFree(p); }
};

// The endpoint's id (the system's copy freed); empty when it cannot be read.
std::wstring EndpointId(IMMDevice* pDevice)
{
    LPWSTR id = nullptr;
    if (FAILED(pDevice->GetId(&id)) || id == nullptr) {
        return std::wstring();
    }
    std::wstring copy(id);
    CoTaskMemFree(id);
    return copy;
}

} // namespace

LoopbackCapture::LoopbackCapture(PacketTimeline* pTimeline, GiveUpHandler onGiveUp)
    : m_pTimeline(pTimeline),
      m_attempt([this](const std::function<void()>& reading) { return CaptureDefaultEndpoint(reading); }),
      m_onGiveUp(std::move(onGiveUp)),
      m_hStop(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hOutputChanged(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
}

LoopbackCapture::LoopbackCapture(Attempt attempt, GiveUpHandler onGiveUp, Timing timing)
    : m_attempt(std::move(attempt)),
      m_onGiveUp(std::move(onGiveUp)),
      m_timing(timing),
      m_hStop(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hOutputChanged(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
}

LoopbackCapture::~LoopbackCapture()
{
    Stop();
    if (m_hStop != nullptr) {
        CloseHandle(m_hStop);
    }
    if (m_hOutputChanged != nullptr) {
        CloseHandle(m_hOutputChanged);
    }
}

HRESULT LoopbackCapture::Start()
{
    if (m_hThread != nullptr) {
        return S_OK;
    }
    if (m_hStop == nullptr || m_hOutputChanged == nullptr) {
        return E_OUTOFMEMORY;
    }
    ResetEvent(m_hStop);
    m_hThread = CreateThread(nullptr, 0, &LoopbackCapture::ThreadProc, this, 0, nullptr);
    if (m_hThread == nullptr) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    // Held up for long, the endpoint's stream would overflow and lose what was played.
    SetThreadPriority(m_hThread, THREAD_PRIORITY_HIGHEST);
    return S_OK;
}

void LoopbackCapture::Stop()
{
    if (m_hThread == nullptr) {
        return;
    }
    SetEvent(m_hStop);
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
}

DWORD WINAPI LoopbackCapture::ThreadProc(LPVOID pv)
{
    HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    static_cast<LoopbackCapture*>(pv)->CaptureUntilStopped();
    if (SUCCEEDED(hrCom)) {
        CoUninitialize();
    }
    return 0;
}

void LoopbackCapture::CaptureUntilStopped()
{
    // Failures count from the first one since a stream was last read or ran without failing
    // (one that plays nothing gives no packets and is opened afresh now and then): an output
    // that plays nothing may give no packets for a long time before its stream fails, and is
    // still tried again for the whole bound.
    bool failing = false;
    ULONGLONG failingSince = 0;
    bool running = false;
    const auto reading = [&running] { running = true; };
    for (;;) {
        running = false;
        const HRESULT hr = m_attempt(reading);
        if (WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0) {
            return;
        }
        const ULONGLONG now = GetTickCount64();
        if (running || hr == S_FALSE) {
            failing = false;
        } else if (FAILED(hr) && !failing) {
            failing = true;
            failingSince = now;
        } else if (FAILED(hr) && now - failingSince >= m_timing.giveUpMs) {
            if (m_onGiveUp) {
                m_onGiveUp(hr);
            }
            return;
        }
        if (!ReopensAtOnce(hr, running) && WaitForSingleObject(m_hStop, m_timing.retryMs) != WAIT_TIMEOUT) {
            return;
        }
    }
}

bool LoopbackCapture::ReopensAtOnce(HRESULT hr, bool running)
{
    // A stream that was read and then lost its device had an output a moment ago: the
    // default output has most likely changed, and its successor is there to be recorded.
    return hr == S_FALSE || (running && hr == AUDCLNT_E_DEVICE_INVALIDATED);
}

HRESULT LoopbackCapture::CaptureDefaultEndpoint(const std::function<void()>& reading)
{
    // A change signalled before now is answered by opening the default output as it is now.
    ResetEvent(m_hOutputChanged);
    ComPtr<IMMDeviceEnumerator> enumerator;
    ComPtr<IMMDevice> device;
    ComPtr<IAudioClient> client;
    ComPtr<IAudioCaptureClient> capture;
    std::unique_ptr<WAVEFORMATEX, MixFormatDeleter> format;

    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&enumerator));
    if (SUCCEEDED(hr)) {
        hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device);
    }
    if (SUCCEEDED(hr)) {
        hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client.GetAddressOf()));
    }
    if (SUCCEEDED(hr)) {
        WAVEFORMATEX* pFormat = nullptr;
        hr = client->GetMixFormat(&pFormat);
        format.reset(pFormat);
    }
    if (SUCCEEDED(hr) && !m_converter.Configure(*format)) {
        hr = AUDCLNT_E_UNSUPPORTED_FORMAT;
    }
    if (SUCCEEDED(hr)) {
        hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, kStreamBuffer, 0, format.get(),
                                nullptr);
    }
    if (SUCCEEDED(hr)) {
        hr = client->GetService(IID_PPV_ARGS(&capture));
    }
    if (FAILED(hr)) {
        return hr;
    }
    // Without notifications (an old system, or one that gives none) a change is still noticed
    // when the stream falls silent.
    ComPtr<DefaultOutputWatch> watch;
    watch.Attach(new DefaultOutputWatch(m_hOutputChanged, EndpointId(device.Get())));
    const bool watching = SUCCEEDED(enumerator->RegisterEndpointNotificationCallback(watch.Get()));
    hr = client->Start();
    if (SUCCEEDED(hr)) {
        hr = ReadCapturePackets(capture.Get(), &m_converter, m_pTimeline, format->nSamplesPerSec, m_hStop,
                                m_hOutputChanged, reading);
        client->Stop();
    }
    if (watching) {
        enumerator->UnregisterEndpointNotificationCallback(watch.Get());
    }
    return hr;
}
