#include "LoopbackCapture.h"

#include <mmdeviceapi.h>

#include <utility>

#include "CapturePacketReader.h"

namespace {

// Long enough that the stream survives the thread being held up for a while.
const REFERENCE_TIME kStreamBuffer = 5000000; // 500 ms

template <typename T>
void SafeRelease(T*& p)
{
    if (p != nullptr) {
        p->Release();
        p = nullptr;
    }
}

} // namespace

LoopbackCapture::LoopbackCapture(PacketTimeline* pTimeline, GiveUpHandler onGiveUp)
    : m_pTimeline(pTimeline),
      m_attempt([this](const std::function<void()>& reading) { return CaptureDefaultEndpoint(reading); }),
      m_onGiveUp(std::move(onGiveUp)),
      m_hStop(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

LoopbackCapture::LoopbackCapture(Attempt attempt, GiveUpHandler onGiveUp, Timing timing)
    : m_attempt(std::move(attempt)),
      m_onGiveUp(std::move(onGiveUp)),
      m_timing(timing),
      m_hStop(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

LoopbackCapture::~LoopbackCapture()
{
    Stop();
    if (m_hStop != nullptr) {
        CloseHandle(m_hStop);
    }
}

HRESULT LoopbackCapture::Start()
{
    if (m_hThread != nullptr) {
        return S_OK;
    }
    if (m_hStop == nullptr) {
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
    // Failures count from the first one since a stream was last read: an output that plays
    // nothing may give no packets for a long time before its stream fails, and is still
    // tried again for the whole bound.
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
        if (running) {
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
        if (WaitForSingleObject(m_hStop, m_timing.retryMs) != WAIT_TIMEOUT) {
            return;
        }
    }
}

HRESULT LoopbackCapture::CaptureDefaultEndpoint(const std::function<void()>& reading)
{
    IMMDeviceEnumerator* pEnumerator = nullptr;
    IMMDevice* pDevice = nullptr;
    IAudioClient* pClient = nullptr;
    IAudioCaptureClient* pCapture = nullptr;
    WAVEFORMATEX* pFormat = nullptr;

    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  reinterpret_cast<void**>(&pEnumerator));
    if (SUCCEEDED(hr)) {
        hr = pEnumerator->GetDefaultAudioEndpoint(eRender, eConsole, &pDevice);
    }
    if (SUCCEEDED(hr)) {
        hr = pDevice->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&pClient));
    }
    if (SUCCEEDED(hr)) {
        hr = pClient->GetMixFormat(&pFormat);
    }
    if (SUCCEEDED(hr) && !m_converter.Configure(*pFormat)) {
        hr = AUDCLNT_E_UNSUPPORTED_FORMAT;
    }
    if (SUCCEEDED(hr)) {
        hr = pClient->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, kStreamBuffer, 0, pFormat,
                                 nullptr);
    }
    if (SUCCEEDED(hr)) {
        hr = pClient->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(&pCapture));
    }
    if (SUCCEEDED(hr)) {
        hr = pClient->Start();
    }
    if (SUCCEEDED(hr)) {
        hr = ReadCapturePackets(pCapture, &m_converter, m_pTimeline, pFormat->nSamplesPerSec, m_hStop, reading);
        pClient->Stop();
    }

    if (pFormat != nullptr) {
        CoTaskMemFree(pFormat);
    }
    SafeRelease(pCapture);
    SafeRelease(pClient);
    SafeRelease(pDevice);
    SafeRelease(pEnumerator);
    return hr;
}
