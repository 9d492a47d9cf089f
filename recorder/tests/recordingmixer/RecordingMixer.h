#pragma once
// A stand-in for the mixing filter, served as "Crellan.dll" under the mixer's class id from a
// test folder of its own: two PCM inputs and one output on the multi-pin framework, like the
// mixer, recording every SetMediaType call (from its input pins or straight from a host).
// It mixes nothing: samples are dropped.

#include <streams.h>

#include <vector>

#include "MixerTypeRecord.h"
#include "MultiIOBaseFilter.h"

class RecordingMixer : public CMultiIOBaseFilter, public IMixerTypeRecord {
public:
    static CUnknown* CALLBACK Create(LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT Receive(IMediaSample* pSample, int nIndex) override;
    int GetInitialInputPinCount() override { return 2; }
    bool CanAddInputPin() override { return false; }
    bool CanAddOutputPin() override { return false; }
    void RegisterInputTypes() override;
    void RegisterOutputTypes() override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties, int nIndex) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType, int nIndex) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt, int nIndex) override;

    // IMixerTypeRecord
    STDMETHODIMP GetCallCount(LONG* pCount) override;
    STDMETHODIMP GetCall(LONG index, PIN_DIRECTION* pDirection, int* pPinIndex, BOOL* pOutputConnected,
                         AM_MEDIA_TYPE** ppType) override;

private:
    struct Call {
        PIN_DIRECTION direction;
        int pinIndex;
        BOOL outputConnected;
        CMediaType type;
    };

    RecordingMixer();

    CCritSec m_recordLock;
    std::vector<Call> m_calls;
};
