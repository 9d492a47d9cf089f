#pragma once
// The pins of CMultiIOBaseFilter. Each knows its filter and its index within its direction,
// leaves the pin protocol to the kit and passes every event to the filter's hook of the same
// name with its index. Unlike the kit's pins, each counts its own references, and every
// reference but the filter's own keeps the filter alive (CMultiIOPinReferences): a pin the
// filter has removed lives on until its last holder lets go.

#include <streams.h>

#include "MultiIOPinReferences.h"

class CMultiIOBaseFilter;

class CMultiIOInputPin : public CBaseInputPin {
public:
    CMultiIOInputPin(CMultiIOBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName, int nIndex);

    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;
    ~CMultiIOInputPin() override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;

    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    // Under the filter's receive lock, so the inputs reach the filter one at a time.
    STDMETHODIMP Receive(IMediaSample* pSample) override;

    int Index() const { return m_nIndex; }
    // The buffer size of the allocator agreed with upstream; 0 without one.
    long AllocatorBufferSize() const;
    // The filter gives back the reference it holds on the pin.
    void ReleaseFromFilter() { m_References.ReleaseFromFilter(this); }

protected:
    CMultiIOBaseFilter* m_pMultiFilter;
    int m_nIndex;
    CMultiIOPinReferences m_References;
};

class CMultiIOOutputPin : public CBaseOutputPin {
public:
    CMultiIOOutputPin(CMultiIOBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName, int nIndex);

    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;
    ~CMultiIOOutputPin() override;
    // Creates the output queue while connected; S_OK without a connection.
    HRESULT Active() override;
    // Deletes the output queue.
    HRESULT Inactive() override;
    // Decommits the allocator alone, keeping the queue that passes flushes on: a delivery
    // waiting for a buffer fails at once, and so does every later one until Active.
    HRESULT DecommitAllocator();
    // Commits it again after DecommitAllocator, while the pin stays active.
    HRESULT CommitAllocator();
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    // No type until input pin 0 is connected.
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;
    // Through the output queue; S_OK and nothing delivered while the pin is inactive. The
    // locks held around the filter's Receive, EndOfStream and flush hooks keep Inactive from
    // deleting the queue while one of them delivers.
    HRESULT Deliver(IMediaSample* pSample) override;
    HRESULT DeliverEndOfStream() override;
    HRESULT DeliverBeginFlush() override;
    HRESULT DeliverEndFlush() override;
    HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // Quality messages are neither handled nor passed on.
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;

    int Index() const { return m_nIndex; }
    COutputQueue* OutputQueue() const { return m_pOutputQueue; }
    // The filter gives back the reference it holds on the pin.
    void ReleaseFromFilter() { m_References.ReleaseFromFilter(this); }

protected:
    CMultiIOBaseFilter* m_pMultiFilter;
    int m_nIndex;
    COutputQueue* m_pOutputQueue;
    CMultiIOPinReferences m_References;
};
