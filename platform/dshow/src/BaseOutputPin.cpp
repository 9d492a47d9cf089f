/*
 * Sends samples and stream events to the connected input pin and settles which allocator supplies
 * the buffers. CheckConnect obtains the peer's IMemInputPin, CompleteConnect then negotiates the
 * allocator, and BreakConnect gives both back. Active commits the allocator, so GetDeliveryBuffer
 * can hand out samples for Deliver until Inactive decommits it. Samples travel over m_pInputPin,
 * stream events over m_Connected.
 */
#include "BaseOutputPin.h"

#include <cstring>

#include <uuids.h>
#include <vfwmsgs.h>

CBaseOutputPin::CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock,
                               HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT),
      m_pAllocator(nullptr),
      m_pInputPin(nullptr)
{
}

CBaseOutputPin::~CBaseOutputPin()
{
    if (m_pAllocator != nullptr) {
        m_pAllocator->Release();
    }
    if (m_pInputPin != nullptr) {
        m_pInputPin->Release();
    }
}

// GetBuffer on the allocator fails until it is committed, so this has to run before the first
// GetDeliveryBuffer.
HRESULT CBaseOutputPin::Active()
{
    if (m_pAllocator == nullptr) {
        return VFW_E_NO_ALLOCATOR;
    }
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    m_bRunTimeError = false;
    if (m_pAllocator == nullptr) {
        return VFW_E_NO_ALLOCATOR;
    }
    return m_pAllocator->Decommit();
}

// Keeps a counted IMemInputPin before the connection is final. The callers in CBasePin run
// BreakConnect on any later failure, which releases it; an override of BreakConnect has to keep
// calling this class.
HRESULT CBaseOutputPin::CheckConnect(IPin* pPin)
{
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr)) {
        return hr;
    }
    hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
    if (FAILED(hr)) {
        m_pInputPin = nullptr;
        return VFW_E_NO_TRANSPORT;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect()
{
    // Either pointer may still be null, since this also cleans up attempts that failed before an
    // allocator was chosen.
    if (m_pAllocator != nullptr) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin != nullptr) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

// Runs after the receiving pin has accepted the connection, and a failure here makes CBasePin undo
// both sides.
HRESULT CBaseOutputPin::CompleteConnect(IPin*)
{
    return DecideAllocator(m_pInputPin, &m_pAllocator);
}

// Tries the input pin's own allocator first and, if any step with it fails, one from
// InitAllocator. On success *ppAlloc holds a reference for the caller; on failure it is null.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    *ppAlloc = nullptr;
    ALLOCATOR_PROPERTIES props;
    std::memset(&props, 0, sizeof(props));
    // What the downstream pin asks for is a starting point; most pins ask nothing.
    pPin->GetAllocatorRequirements(&props);
    // Zero is no usable alignment, so an unanswered request becomes 1, while count and size stay 0
    // for DecideBufferSize to fill in.
    if (props.cbAlign == 0) {
        props.cbAlign = 1;
    }

    if (SUCCEEDED(UseAllocator(pPin, pPin->GetAllocator(ppAlloc), ppAlloc, &props))) {
        return S_OK;
    }
    HRESULT hr = UseAllocator(pPin, InitAllocator(ppAlloc), ppAlloc, &props);
    return SUCCEEDED(hr) ? S_OK : hr;
}

// Takes the result of obtaining the allocator as an argument, so both sources share the same
// steps: size the buffers, then announce the allocator to the input pin as not read-only.
HRESULT CBaseOutputPin::UseAllocator(IMemInputPin* pPin, HRESULT created, IMemAllocator** ppAlloc,
                                     ALLOCATOR_PROPERTIES* pProps)
{
    HRESULT hr = created;
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*ppAlloc, pProps);
        if (SUCCEEDED(hr)) {
            hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
        }
    }
    // Clearing the pointer lets DecideAllocator reuse the same slot for its second try without
    // leaking the first allocator.
    if (FAILED(hr) && *ppAlloc != nullptr) {
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
    }
    return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc)
{
    return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IMemAllocator, reinterpret_cast<void**>(ppAlloc));
}

// May wait for a free buffer, depending on dwFlags; a decommit ends the wait with an error.
HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                          REFERENCE_TIME* pEndTime, DWORD dwFlags)
{
    if (m_pAllocator == nullptr) {
        return VFW_E_NO_ALLOCATOR;
    }
    return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

// Calls the peer's Receive on the current thread, so its result, including S_FALSE during a flush,
// comes straight back to the sender.
HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample)
{
    if (m_pInputPin == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    if (m_Connected == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    if (m_Connected == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    if (m_Connected == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    if (m_Connected == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->NewSegment(tStart, tStop, dRate);
}

// Stream events arrive at input pins; an output pin receiving one is being called from the wrong
// side.
STDMETHODIMP CBaseOutputPin::EndOfStream()
{
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::BeginFlush()
{
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::EndFlush()
{
    return E_UNEXPECTED;
}
