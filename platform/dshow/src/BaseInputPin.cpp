/*
 * Receives media samples for a filter and guards the stream against wrong states, flushes and type
 * changes. Receive first asks CheckStreaming, then gathers the sample's properties into
 * m_SampleProps and checks a type that came with it. The allocator is agreed through GetAllocator
 * and NotifyAllocator, decommitted by Inactive and released by BreakConnect. A refused type sets
 * m_bRunTimeError, which blocks further samples until EndFlush or Inactive clears it.
 */
#include "BaseInputPin.h"

#include <cstring>

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include "BaseFilter.h"

CBaseInputPin::CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock,
                             HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT),
      m_pAllocator(nullptr),
      m_bReadOnly(FALSE),
      m_bFlushing(FALSE)
{
    std::memset(&m_SampleProps, 0, sizeof(m_SampleProps));
}

CBaseInputPin::~CBaseInputPin()
{
    if (m_pAllocator != nullptr) {
        m_pAllocator->Release();
    }
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IMemInputPin)) {
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    }
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

// The allocator is decommitted but kept, so the pin can be activated again on the same connection.
// The flags are reset so that a flush or error from this run does not block the next one.
HRESULT CBaseInputPin::Inactive()
{
    m_bRunTimeError = false;
    if (m_pAllocator == nullptr) {
        return VFW_E_NO_ALLOCATOR;
    }
    m_bFlushing = FALSE;
    return m_pAllocator->Decommit();
}

HRESULT CBaseInputPin::CheckConnect(IPin* pPin)
{
    return CBasePin::CheckConnect(pPin);
}

// Also runs when a connection attempt fails half way, so it has to cope with an allocator that was
// never set.
HRESULT CBaseInputPin::BreakConnect()
{
    if (m_pAllocator != nullptr) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

// The order decides the answer when several conditions hold: a stopped pin that is flushing
// reports VFW_E_WRONG_STATE. S_FALSE for a flush is a success code, so callers have to compare
// with S_OK and not use SUCCEEDED.
HRESULT CBaseInputPin::CheckStreaming()
{
    if (!IsConnected() || IsStopped()) {
        return VFW_E_WRONG_STATE;
    }
    if (m_bFlushing) {
        return S_FALSE;
    }
    if (m_bRunTimeError) {
        return VFW_E_RUNTIME_ERROR;
    }
    return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    // The default allocator is created on first demand and kept for later calls. The caller gets a
    // reference of its own, apart from the one in m_pAllocator.
    if (m_pAllocator == nullptr) {
        HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator));
        if (FAILED(hr)) {
            m_pAllocator = nullptr;
            *ppAllocator = nullptr;
            return hr;
        }
    }
    *ppAllocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    if (pAllocator == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    // AddRef comes before the Release below because the sender may well hand back the allocator it
    // got from GetAllocator, which is the one already held.
    pAllocator->AddRef();
    if (m_pAllocator != nullptr) {
        m_pAllocator->Release();
    }
    m_pAllocator = pAllocator;
    m_bReadOnly = bReadOnly;
    return S_OK;
}

// No demands: CBaseOutputPin::DecideAllocator ignores this failure and goes on with its zeroed
// properties.
STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*)
{
    return E_NOTIMPL;
}

// Validates a sample and records its properties; the data itself is not processed here. A derived
// class can call this first and go on only on S_OK. Afterwards m_SampleProps still has the times,
// flags and lengths, but the data pointer has to come from the sample.
STDMETHODIMP CBaseInputPin::Receive(IMediaSample* pSample)
{
    if (pSample == nullptr) {
        return E_POINTER;
    }
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) {
        return hr;
    }

    AM_MEDIA_TYPE* pOwnedType = nullptr;
    IMediaSample2* pSample2 = nullptr;
    if (SUCCEEDED(pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&pSample2)))) {
        hr = pSample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE*>(&m_SampleProps));
        pSample2->Release();
        if (FAILED(hr)) {
            return hr;
        }
    } else {
        // Samples without IMediaSample2 give their properties one by one.
        std::memset(&m_SampleProps, 0, sizeof(m_SampleProps));
        m_SampleProps.cbData = sizeof(m_SampleProps);
        hr = pSample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop);
        // GetTime succeeds with a code other than S_OK when only the start time is set, so S_OK
        // alone marks the stop time as valid.
        if (SUCCEEDED(hr)) {
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
            if (hr == S_OK) {
                m_SampleProps.dwSampleFlags |= AM_SAMPLE_STOPVALID;
            }
        }
        // This copy belongs to the pin and is freed at the end, whereas a type delivered by
        // GetProperties remains the sample's own.
        if (pSample->GetMediaType(&pOwnedType) == S_OK) {
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
            m_SampleProps.pMediaType = pOwnedType;
        }
        if (pSample->IsSyncPoint() == S_OK) {
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
        }
        if (pSample->IsPreroll() == S_OK) {
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_PREROLL;
        }
        if (pSample->IsDiscontinuity() == S_OK) {
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
        }
        m_SampleProps.lActual = pSample->GetActualDataLength();
        m_SampleProps.cbBuffer = pSample->GetSize();
        pSample->GetPointer(&m_SampleProps.pbBuffer);
    }

    hr = S_OK;
    if ((m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && m_SampleProps.pMediaType != nullptr) {
        CMediaType changed;
        hr = changed.Set(*m_SampleProps.pMediaType);
        // An accepted type is only checked, and m_mt keeps the type of the connection.
        if (SUCCEEDED(hr) && CheckMediaType(&changed) != S_OK) {
            // The stream cannot go on in a type this pin refuses: end it, tell the graph, and
            // refuse what follows until a flush or a stop.
            m_bRunTimeError = true;
            EndOfStream();
            m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
            hr = VFW_E_INVALIDMEDIATYPE;
        }
    }
    // The record outlives the sample, so it keeps no pointer into it.
    m_SampleProps.pMediaType = nullptr;
    m_SampleProps.pbBuffer = nullptr;
    if (pOwnedType != nullptr) {
        DeleteMediaType(pOwnedType);
    }
    return hr;
}

// Stops at the first sample that does not give S_OK and leaves it out of the count: if the second
// of three returns S_FALSE, the result is S_FALSE with 1 processed. For zero samples it is S_OK
// with 0.
STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed)
{
    if (pSamples == nullptr || nSamplesProcessed == nullptr) {
        return E_POINTER;
    }
    HRESULT hr = S_OK;
    *nSamplesProcessed = 0;
    while (nSamples-- > 0) {
        hr = Receive(pSamples[*nSamplesProcessed]);
        if (hr != S_OK) {
            break;
        }
        ++*nSamplesProcessed;
    }
    return hr;
}

// S_FALSE promises that Receive will not block, and is given only when at least one output is
// connected and every connected input downstream promises the same. With no connected output, or a
// peer without IMemInputPin, the cautious answer is S_OK.
STDMETHODIMP CBaseInputPin::ReceiveCanBlock()
{
    int pins = m_pFilter->GetPinCount();
    int outputs = 0;
    for (int i = 0; i < pins; ++i) {
        CBasePin* pPin = m_pFilter->GetPin(i);
        PIN_DIRECTION dir;
        if (pPin == nullptr || FAILED(pPin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) {
            continue;
        }
        IPin* pConnected = pPin->GetConnected();
        if (pConnected == nullptr) {
            continue;
        }
        ++outputs;
        IMemInputPin* pInput = nullptr;
        if (SUCCEEDED(pConnected->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInput)))) {
            HRESULT hr = pInput->ReceiveCanBlock();
            pInput->Release();
            // Failure codes count as a possible block too.
            if (hr != S_FALSE) {
                return S_OK;
            }
        } else {
            return S_OK;
        }
    }
    return outputs == 0 ? S_OK : S_FALSE;
}

// From here on Receive turns samples away with S_FALSE until EndFlush or Inactive. Nothing is
// passed downstream; that is left to the derived class.
STDMETHODIMP CBaseInputPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = TRUE;
    return S_OK;
}

// Lifts a run-time error as well, so a stream ended by a refused type can start anew after a
// flush.
STDMETHODIMP CBaseInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = FALSE;
    m_bRunTimeError = false;
    return S_OK;
}
