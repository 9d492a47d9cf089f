#pragma once
// A filter with one audio input pin and one output pin, for looking up pins by direction.
// It passes nothing on.

#include <streams.h>

class TestPassThroughFilter;

class TestPassThroughInput : public CBaseInputPin {
public:
    TestPassThroughInput(TestPassThroughFilter* pFilter, CCritSec* pLock, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* pmt) override;
};

class TestPassThroughOutput : public CBaseOutputPin {
public:
    TestPassThroughOutput(TestPassThroughFilter* pFilter, CCritSec* pLock, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;
};

class TestPassThroughFilter : public CBaseFilter {
public:
    static CUnknown* CALLBACK Create(LPUNKNOWN pUnk, HRESULT* phr);

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;

private:
    TestPassThroughFilter(LPUNKNOWN pUnk, HRESULT* phr);

    CCritSec m_lock;
    TestPassThroughInput m_input;
    TestPassThroughOutput m_output;
};
