/*
 * Implements an input pin that lets the DirectShow base class do its part and then passes
 * connection, flush and streaming calls to the filter with the pin's index. If the base part fails
 * the filter is not called, except on disconnecting. Receive and EndOfStream hold the filter's
 * receive lock, the two flush calls its filter lock.
 */
#include "MultiIOBaseFilter.h"

CMultiIOInputPin::CMultiIOInputPin(CMultiIOBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                                   int nIndex)
    : CBaseInputPin(nullptr, pFilter, pLock, phr, pName),
      m_pMultiFilter(pFilter),
      m_nIndex(nIndex),
      m_References(static_cast<IBaseFilter*>(pFilter))
{
}

// CBasePin would pass pin references straight to the filter. Here they go through m_References, so
// this method and the release below have to change as a pair.
STDMETHODIMP_(ULONG) CMultiIOInputPin::NonDelegatingAddRef()
{
    return m_References.AddRef();
}

STDMETHODIMP_(ULONG) CMultiIOInputPin::NonDelegatingRelease()
{
    return m_References.Release(this);
}

CMultiIOInputPin::~CMultiIOInputPin() = default;

HRESULT CMultiIOInputPin::CheckMediaType(const CMediaType* pmt)
{
    return m_pMultiFilter->CheckInputType(pmt);
}

HRESULT CMultiIOInputPin::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CBasePin::SetMediaType(pmt);
    if (FAILED(hr)) {
        return hr;
    }
    // Here the index comes in: a type that CheckMediaType let through because another input
    // accepts it can still be refused.
    return m_pMultiFilter->SetMediaType(PINDIR_INPUT, pmt, m_nIndex);
}

HRESULT CMultiIOInputPin::BreakConnect()
{
    // The base part comes first, as the filter may then remove the spare pin behind this one. The
    // filter is told even if the base part fails.
    HRESULT hr = CBaseInputPin::BreakConnect();
    m_pMultiFilter->BreakConnect(m_nIndex);
    return hr;
}

HRESULT CMultiIOInputPin::CompleteConnect(IPin* pReceivePin)
{
    HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr)) {
        return hr;
    }
    return m_pMultiFilter->CompleteConnect(m_nIndex, PINDIR_INPUT);
}

STDMETHODIMP CMultiIOInputPin::EndOfStream()
{
    // Shares the lock with Receive, so the end of the stream cannot overtake a sample still being
    // handled.
    CAutoLock lock(&m_pMultiFilter->m_csReceive);
    HRESULT hr = CBasePin::EndOfStream();
    if (FAILED(hr)) {
        return hr;
    }
    return m_pMultiFilter->EndOfStream(m_nIndex);
}

STDMETHODIMP CMultiIOInputPin::BeginFlush()
{
    // Not the receive lock: a flush must get through while a Receive is blocked downstream.
    CAutoLock lock(&m_pMultiFilter->m_csFilter);
    HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr)) {
        return hr;
    }
    return m_pMultiFilter->BeginFlush(m_nIndex);
}

STDMETHODIMP CMultiIOInputPin::EndFlush()
{
    CAutoLock lock(&m_pMultiFilter->m_csFilter);
    HRESULT hr = CBaseInputPin::EndFlush();
    if (FAILED(hr)) {
        return hr;
    }
    return m_pMultiFilter->EndFlush(m_nIndex);
}

STDMETHODIMP CMultiIOInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    HRESULT hr = CBasePin::NewSegment(tStart, tStop, dRate);
    if (FAILED(hr)) {
        return hr;
    }
    return m_pMultiFilter->NewSegment(tStart, tStop, dRate, m_nIndex);
}

STDMETHODIMP CMultiIOInputPin::Receive(IMediaSample* pSample)
{
    CAutoLock lock(&m_pMultiFilter->m_csReceive);
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // Tests for S_OK and not just for failure: the base class returns S_FALSE during a flush, and
    // such a sample must not reach the filter.
    if (hr != S_OK) {
        return hr;
    }
    return m_pMultiFilter->Receive(pSample, m_nIndex);
}

// Gives 0 as long as there is no allocator or its properties cannot be read.
long CMultiIOInputPin::AllocatorBufferSize() const
{
    ALLOCATOR_PROPERTIES properties = {};
    if (m_pAllocator == nullptr || FAILED(m_pAllocator->GetProperties(&properties))) {
        return 0;
    }
    return properties.cbBuffer;
}
