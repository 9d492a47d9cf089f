/*
 * Provides a filter with an audio input as pin 0 and an audio output as pin 1, both using the
 * filter's lock. The pins accept types by major type alone, and the output pin supplies the buffer
 * sizes its base class needs in order to connect.
 */
#include "TestPassThroughFilter.h"

#include <new>

#include "CaptureTestIds.h"

TestPassThroughInput::TestPassThroughInput(TestPassThroughFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"TestPassThroughInput", pFilter, pLock, phr, L"In")
{
}

HRESULT TestPassThroughInput::CheckMediaType(const CMediaType* pmt)
{
    // The base classes treat anything but S_OK as a refusal, so S_FALSE rejects the type. Subtype
    // and format block are not looked at.
    return IsEqualGUID(*pmt->Type(), MEDIATYPE_Audio) ? S_OK : S_FALSE;
}

TestPassThroughOutput::TestPassThroughOutput(TestPassThroughFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(L"TestPassThroughOutput", pFilter, pLock, phr, L"Out")
{
}

HRESULT TestPassThroughOutput::CheckMediaType(const CMediaType* pmt)
{
    return IsEqualGUID(*pmt->Type(), MEDIATYPE_Audio) ? S_OK : S_FALSE;
}

HRESULT TestPassThroughOutput::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties)
{
    // Replaces whatever the downstream pin asked for; cbAlign and cbPrefix stay as they came in.
    pProperties->cBuffers = 1;
    pProperties->cbBuffer = 4096;
    ALLOCATOR_PROPERTIES actual;
    return pAlloc->SetProperties(pProperties, &actual);
}

CUnknown* CALLBACK TestPassThroughFilter::Create(LPUNKNOWN pUnk, HRESULT* phr)
{
    TestPassThroughFilter* pFilter = new (std::nothrow) TestPassThroughFilter(pUnk, phr);
    if (pFilter == nullptr)
        *phr = E_OUTOFMEMORY;
    return pFilter;
}

TestPassThroughFilter::TestPassThroughFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(TEST_PASS_THROUGH_NAME, pUnk, &m_lock, CLSID_TestPassThrough),
      m_input(this, &m_lock, phr),
      m_output(this, &m_lock, phr)
{
}

CBasePin* TestPassThroughFilter::GetPin(int n)
{
    if (n == 0)
        return &m_input;
    // Numbers from 2 up, and negative ones, give null.
    return n == 1 ? &m_output : nullptr;
}
