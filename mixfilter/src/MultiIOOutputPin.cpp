/*
 * Implements an output pin that sends its data through a COutputQueue. The queue lives from Active
 * to Inactive, and only while the pin is connected; the Deliver methods hand samples and stream
 * events to it and succeed without effect when it is missing. Questions about types and buffer
 * sizes go to the filter.
 */
#include "MultiIOBaseFilter.h"

#include <new>

CMultiIOOutputPin::CMultiIOOutputPin(CMultiIOBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                                     int nIndex)
    : CBaseOutputPin(nullptr, pFilter, pLock, phr, pName),
      m_pMultiFilter(pFilter),
      m_nIndex(nIndex),
      m_pOutputQueue(nullptr),
      m_References(static_cast<IBaseFilter*>(pFilter))
{
}

STDMETHODIMP_(ULONG) CMultiIOOutputPin::NonDelegatingAddRef()
{
    return m_References.AddRef();
}

STDMETHODIMP_(ULONG) CMultiIOOutputPin::NonDelegatingRelease()
{
    return m_References.Release(this);
}

CMultiIOOutputPin::~CMultiIOOutputPin() = default;

HRESULT CMultiIOOutputPin::Active()
{
    CAutoLock lock(m_pLock);
    if (!IsConnected()) {
        return S_OK;
    }
    // An existing queue is kept, so samples waiting in it are not lost.
    if (m_pOutputQueue != nullptr) {
        CBaseOutputPin::Active();
        return S_OK;
    }
    // Has to start as success, since the queue's constructor looks at hr before it reports through
    // it.
    HRESULT hr = S_OK;
    // Automatic mode: a thread of its own only when the downstream Receive may block.
    m_pOutputQueue = new (std::nothrow) COutputQueue(GetConnected(), &hr, TRUE, FALSE, 1, FALSE, 10, 0, false);
    if (m_pOutputQueue == nullptr) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        delete m_pOutputQueue;
        m_pOutputQueue = nullptr;
        return hr;
    }
    // The base class commits the allocator. Doing this last means that a failure to create the
    // queue leaves the allocator uncommitted.
    CBaseOutputPin::Active();
    return S_OK;
}

HRESULT CMultiIOOutputPin::Inactive()
{
    CAutoLock lock(m_pLock);
    if (m_pOutputQueue != nullptr) {
        // Deleting the queue ends its thread, if it has one, and releases the waiting samples
        // before the base class decommits their allocator.
        delete m_pOutputQueue;
        m_pOutputQueue = nullptr;
    }
    CBaseOutputPin::Inactive();
    return S_OK;
}

// Decommits without touching the queue, unlike Inactive. Before an allocator is agreed on, this
// and CommitAllocator return VFW_E_NO_ALLOCATOR.
HRESULT CMultiIOOutputPin::DecommitAllocator()
{
    CAutoLock lock(m_pLock);
    if (m_pAllocator == nullptr) {
        return VFW_E_NO_ALLOCATOR;
    }
    return m_pAllocator->Decommit();
}

HRESULT CMultiIOOutputPin::CommitAllocator()
{
    CAutoLock lock(m_pLock);
    if (m_pAllocator == nullptr) {
        return VFW_E_NO_ALLOCATOR;
    }
    return m_pAllocator->Commit();
}

HRESULT CMultiIOOutputPin::CheckMediaType(const CMediaType* pmt)
{
    return m_pMultiFilter->CheckOutputType(pmt);
}

HRESULT CMultiIOOutputPin::CompleteConnect(IPin* pReceivePin)
{
    HRESULT hr = CBaseOutputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr)) {
        return hr;
    }
    return m_pMultiFilter->CompleteConnect(m_nIndex, PINDIR_OUTPUT);
}

// Needs at least one input pin, as it looks at input 0 without checking the vector. While that
// input is unconnected the answer is an empty list, which is a success code and not an error.
HRESULT CMultiIOOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    // The output's types follow from the first input's connection.
    if (!m_pMultiFilter->m_InputPins[0]->IsConnected()) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return m_pMultiFilter->GetMediaType(iPosition, pMediaType, m_nIndex);
}

HRESULT CMultiIOOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties)
{
    return m_pMultiFilter->DecideBufferSize(pAlloc, pProperties, m_nIndex);
}

HRESULT CMultiIOOutputPin::Deliver(IMediaSample* pSample)
{
    if (pSample == nullptr) {
        return E_POINTER;
    }
    // An unconnected or stopped output drops the sample and reports success, so a filter can
    // deliver to its outputs without asking which are in use.
    if (m_pOutputQueue == nullptr) {
        return S_OK;
    }
    // The queue gives this reference back once the sample is delivered.
    pSample->AddRef();
    // The caller keeps its own reference and still has to release it.
    return m_pOutputQueue->Receive(pSample);
}

HRESULT CMultiIOOutputPin::DeliverEndOfStream()
{
    if (m_pOutputQueue != nullptr) {
        // Goes through the queue, so the end arrives downstream after the samples already waiting
        // there.
        m_pOutputQueue->EOS();
    }
    return S_OK;
}

HRESULT CMultiIOOutputPin::DeliverBeginFlush()
{
    if (m_pOutputQueue != nullptr) {
        // Unlike the end of the stream, a flush does not wait its turn: the queue passes it on at
        // once and discards what it holds.
        m_pOutputQueue->BeginFlush();
    }
    return S_OK;
}

HRESULT CMultiIOOutputPin::DeliverEndFlush()
{
    if (m_pOutputQueue != nullptr) {
        m_pOutputQueue->EndFlush();
    }
    return S_OK;
}

HRESULT CMultiIOOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    if (m_pOutputQueue != nullptr) {
        // Queued in order, so samples sent earlier still belong to the old segment.
        m_pOutputQueue->NewSegment(tStart, tStop, dRate);
    }
    return S_OK;
}

// Quality messages from downstream are neither acted on nor passed upstream.
STDMETHODIMP CMultiIOOutputPin::Notify(IBaseFilter*, Quality)
{
    return E_NOTIMPL;
}
