#include "LoopbackCaptureFilter.h"

#include <new>

#include "LoopbackIds.h"

CUnknown* CALLBACK LoopbackCaptureFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    return new (std::nothrow) LoopbackCaptureFilter(pUnk, phr);
}

LoopbackCaptureFilter::LoopbackCaptureFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(VIRTUAL_AUDIO_CAPTURER_NAME, pUnk, &m_lock, CLSID_VirtualAudioCapturer), m_pin(this, &m_lock, phr)
{
}

STDMETHODIMP LoopbackCaptureFilter::Pause()
{
    CAutoLock lock(&m_lock);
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
