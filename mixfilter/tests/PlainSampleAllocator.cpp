/*
 * Wraps the platform's memory allocator and hands out each of its samples inside a small
 * forwarding object. Sizes, commit state and memory stay with the inner allocator, to which the
 * calls are passed on. GetBuffer takes an inner sample, clears its times and flags and wraps it;
 * the wrapper's last Release frees the wrapper and returns the inner sample to its pool. Each
 * wrapper owns exactly one reference to what it wraps.
 */
#include "PlainSampleAllocator.h"

namespace {

// Passes every IMediaSample call to the platform's sample, which goes back to its pool when
// this wrapper goes.
class PlainSample : public IMediaSample {
public:
    // Takes over the reference that the inner GetBuffer returned, without an AddRef; the
    // destructor gives back that same one.
    explicit PlainSample(IMediaSample* pInner) : m_pInner(pInner) {}
    virtual ~PlainSample() { m_pInner->Release(); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        // Answers the query itself instead of passing it on. The inner sample would return its own
        // pointer, and the caller would then bypass this wrapper and its reference count.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMediaSample)) {
            *ppv = static_cast<IMediaSample*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because the object, m_cRef included, is gone after delete.
        LONG count = InterlockedDecrement(&m_cRef);
        if (count == 0) {
            delete this;
        }
        return static_cast<ULONG>(count);
    }

    STDMETHODIMP GetPointer(BYTE** ppBuffer) override { return m_pInner->GetPointer(ppBuffer); }
    STDMETHODIMP_(LONG) GetSize() override { return m_pInner->GetSize(); }
    STDMETHODIMP GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override { return m_pInner->GetTime(pStart, pEnd); }
    STDMETHODIMP SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override { return m_pInner->SetTime(pStart, pEnd); }
    STDMETHODIMP IsSyncPoint() override { return m_pInner->IsSyncPoint(); }
    STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override { return m_pInner->SetSyncPoint(bIsSyncPoint); }
    STDMETHODIMP IsPreroll() override { return m_pInner->IsPreroll(); }
    STDMETHODIMP SetPreroll(BOOL bIsPreroll) override { return m_pInner->SetPreroll(bIsPreroll); }
    STDMETHODIMP_(LONG) GetActualDataLength() override { return m_pInner->GetActualDataLength(); }
    STDMETHODIMP SetActualDataLength(LONG length) override { return m_pInner->SetActualDataLength(length); }
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override { return m_pInner->GetMediaType(ppMediaType); }
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override { return m_pInner->SetMediaType(pMediaType); }
    STDMETHODIMP IsDiscontinuity() override { return m_pInner->IsDiscontinuity(); }
    STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override { return m_pInner->SetDiscontinuity(bDiscontinuity); }
    STDMETHODIMP GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override { return m_pInner->GetMediaTime(pStart, pEnd); }
    STDMETHODIMP SetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override { return m_pInner->SetMediaTime(pStart, pEnd); }

private:
    // Starts at 1 for the caller of GetBuffer, which therefore does not call AddRef on a new
    // wrapper.
    volatile LONG m_cRef = 1;
    IMediaSample* m_pInner;
};

} // namespace

PlainSampleAllocator* PlainSampleAllocator::Create()
{
    IMemAllocator* pInner = nullptr;
    // COM must already be initialised on the calling thread, or this fails and the caller gets
    // null.
    if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                reinterpret_cast<void**>(&pInner)))) {
        return nullptr;
    }
    // The new object takes over the reference in pInner and starts with a count of 1, which
    // belongs to the caller.
    return new PlainSampleAllocator(pInner);
}

STDMETHODIMP PlainSampleAllocator::QueryInterface(REFIID riid, void** ppv)
{
    // As in the sample, other interfaces are refused here even if the inner allocator has them.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMemAllocator)) {
        *ppv = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) PlainSampleAllocator::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) PlainSampleAllocator::Release()
{
    LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0) {
        delete this;
    }
    return static_cast<ULONG>(count);
}

STDMETHODIMP PlainSampleAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    return m_pInner->SetProperties(pRequest, pActual);
}

STDMETHODIMP PlainSampleAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps)
{
    return m_pInner->GetProperties(pProps);
}

STDMETHODIMP PlainSampleAllocator::Commit()
{
    return m_pInner->Commit();
}

STDMETHODIMP PlainSampleAllocator::Decommit()
{
    // Samples still held by others stay valid: the inner allocator frees its memory only once they
    // have all come back.
    return m_pInner->Decommit();
}

STDMETHODIMP PlainSampleAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                                             REFERENCE_TIME* pEndTime, DWORD dwFlags)
{
    IMediaSample* pInner = nullptr;
    // The flags go through unchanged, so without AM_GBF_NOWAIT this call can block until a buffer
    // is free.
    HRESULT hr = m_pInner->GetBuffer(&pInner, pStartTime, pEndTime, dwFlags);
    if (FAILED(hr)) {
        *ppBuffer = nullptr;
        return hr;
    }
    // A reused buffer starts with no properties of its earlier use.
    pInner->SetTime(nullptr, nullptr);
    // Null pointers mark the times as absent, which differs from setting them to zero.
    pInner->SetMediaTime(nullptr, nullptr);
    pInner->SetSyncPoint(FALSE);
    pInner->SetDiscontinuity(FALSE);
    *ppBuffer = new PlainSample(pInner);
    return S_OK;
}

STDMETHODIMP PlainSampleAllocator::ReleaseBuffer(IMediaSample* pBuffer)
{
    return m_pInner->ReleaseBuffer(pBuffer);
}
