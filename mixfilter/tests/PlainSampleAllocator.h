#pragma once
// A memory allocator whose samples offer IMediaSample only, not IMediaSample2: the buffers
// of allocators that cannot take a sample's properties at once.

#include <streams.h>

class PlainSampleAllocator : public IMemAllocator {
public:
    // A new allocator with one reference, over the platform's memory allocator; NULL on failure.
    static PlainSampleAllocator* Create();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                           DWORD dwFlags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

private:
    explicit PlainSampleAllocator(IMemAllocator* pInner) : m_pInner(pInner) {}
    virtual ~PlainSampleAllocator() { m_pInner->Release(); }

    volatile LONG m_cRef = 1;
    IMemAllocator* m_pInner;
};
