#pragma once
// CBaseInputPin: an input pin with IMemInputPin. Its Receive step checks that the pin may
// stream, records the sample's properties and checks a changed type; a derived pin calls it
// first and does its own work only on S_OK.

#include "BasePin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                  LPCWSTR pName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT Inactive() override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    // VFW_E_WRONG_STATE while unconnected or stopped, S_FALSE while flushing,
    // VFW_E_RUNTIME_ERROR after a run-time error, else S_OK.
    virtual HRESULT CheckStreaming();

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed) override;
    // S_OK when a Receive may block: when no output pin of the filter is connected, or when
    // a downstream pin says it may block; S_FALSE otherwise.
    STDMETHODIMP ReceiveCanBlock() override;

    // IPin
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    BOOL IsReadOnly() const { return m_bReadOnly; }
    BOOL IsFlushing() const { return m_bFlushing; }
    // The properties of the last sample Receive accepted past its state checks; its data
    // pointer and media type are cleared once Receive has looked at them.
    const AM_SAMPLE2_PROPERTIES* SampleProps() const { return &m_SampleProps; }

protected:
    IMemAllocator* m_pAllocator;
    BOOL m_bReadOnly;
    volatile BOOL m_bFlushing;
    AM_SAMPLE2_PROPERTIES m_SampleProps;
};
