#pragma once
// CBaseOutputPin: an output pin that delivers into the downstream pin's IMemInputPin,
// negotiates the allocator when it connects and commits it while the filter streams.

#include "BasePin.h"

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                   LPCWSTR pName);
    ~CBaseOutputPin() override;

    HRESULT Active() override;   // commits the allocator
    HRESULT Inactive() override; // decommits it, which releases a thread waiting for a buffer
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;

    // The kit's own operations, in this order.
    // Takes the downstream allocator if it suits, else one of our own.
    virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc);
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) = 0;
    virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);
    virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                      REFERENCE_TIME* pEndTime, DWORD dwFlags);
    virtual HRESULT Deliver(IMediaSample* pSample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    // Stream control comes to input pins only.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // The downstream pin's IMemInputPin, kept from connection to disconnection; no reference
    // is added.
    IMemInputPin* ConnectedMemInputPin() const { return m_pInputPin; }
    IMemAllocator* Allocator() const { return m_pAllocator; }

protected:
    IMemAllocator* m_pAllocator;
    IMemInputPin* m_pInputPin;

private:
    // Sizes the buffers of the allocator just obtained (with that result) and hands it to the
    // downstream pin; on any failure lets it go.
    HRESULT UseAllocator(IMemInputPin* pPin, HRESULT created, IMemAllocator** ppAlloc,
                         ALLOCATOR_PROPERTIES* pProps);
};
