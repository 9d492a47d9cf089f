/*
 * Puts a single capture pin into a DirectShow source filter and leaves sound, pacing and threads
 * to that pin. Filter and pin share m_lock, under which Pause calls into the pin.
 */
#include "LoopbackCaptureFilter.h"

#include <new>
#include <utility>

#include "LoopbackIds.h"

CUnknown* CALLBACK LoopbackCaptureFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    return new (std::nothrow) LoopbackCaptureFilter(pUnk, phr);
}

IBaseFilter* LoopbackCaptureFilter::CreateWithCapture(LoopbackCapture::Attempt attempt, LoopbackCapture::Timing timing)
{
    HRESULT hr = S_OK;
    auto* pFilter = new (std::nothrow) LoopbackCaptureFilter(nullptr, &hr, std::move(attempt), timing);
    if (pFilter == nullptr) {
        return nullptr;
    }
    // The base classes start the count at zero, so this reference is the caller's, and the release
    // below deletes a filter whose construction failed.
    pFilter->NonDelegatingAddRef();
    if (FAILED(hr)) {
        pFilter->NonDelegatingRelease();
        return nullptr;
    }
    return pFilter;
}

LoopbackCaptureFilter::LoopbackCaptureFilter(LPUNKNOWN pUnk, HRESULT* phr, LoopbackCapture::Attempt attempt,
                                             LoopbackCapture::Timing timing)
    : CBaseFilter(VIRTUAL_AUDIO_CAPTURER_NAME, pUnk, &m_lock, CLSID_VirtualAudioCapturer),
      m_pin(this, &m_lock, phr, std::move(attempt), timing)
{
}

STDMETHODIMP LoopbackCaptureFilter::Pause()
{
    CAutoLock lock(&m_lock);
    // Asked before the base call, which changes m_State to paused.
    if (m_State == State_Running) {
        m_pin.HoldDelivery();
    }
    HRESULT hr = CBaseFilter::Pause();
    return SUCCEEDED(hr) ? VFW_S_CANT_CUE : hr;
}

STDMETHODIMP LoopbackCaptureFilter::GetState(DWORD dwMSecs, FILTER_STATE* State)
{
    HRESULT hr = CBaseFilter::GetState(dwMSecs, State);
    return SUCCEEDED(hr) && *State == State_Paused ? VFW_S_CANT_CUE : hr;
}
