#pragma once
// The two-input PCM mixer. A sample arriving on an input waits until the other input has
// one too; then the oldest of each are averaged value by value into one output buffer,
// which goes straight to the downstream pin on the thread that completed the pair. Once an
// end of stream has been counted, a sample without a partner passes through unchanged; an
// input left unconnected counts as ended from the start, so one source alone passes through.
//
// CMultiIOBaseFilter stays the first base and nothing precedes its virtual operations:
// hosts call CMultiIOBaseFilter::SetMediaType on the object by its place in the table.

#include <streams.h>

#include "MultiIOBaseFilter.h"
#include "CSettingsInterface.h"
#include "InputPairing.h"

class AudioCrellan : public CMultiIOBaseFilter,
                     public CSettingsInterface,
                     public ISpecifyPropertyPages {
public:
    // The factory function of the filter's class; NULL without memory, and NULL with the
    // failure in *phr when its pins cannot all be made. The filter cannot be aggregated: an
    // outer unknown gives NULL and CLASS_E_NOAGGREGATION.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    ~AudioCrellan() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Framework hooks.
    HRESULT CheckOutputType(const CMediaType* pMediaType) override;
    HRESULT Receive(IMediaSample* pSample, int nIndex) override;
    int GetInitialInputPinCount() override;
    bool CanAddInputPin() override;
    bool CanAddOutputPin() override;
    void RegisterInputTypes() override;
    void RegisterOutputTypes() override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties,
                             int nIndex) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType, int nIndex) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pMediaType,
                         int nIndex) override;
    HRESULT EndOfStream(int nIndex) override;
    HRESULT BeginFlush(int nIndex) override;
    HRESULT EndFlush(int nIndex) override;

    // Counts reset; an input that is not connected counts as ended.
    virtual HRESULT StartStreaming();
    virtual HRESULT StopStreaming();

    // IMediaFilter
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pPages) override;

    // The mixer publishes no parameters.
    void RegisterParameters() override;

private:
    // *phr receives the result of making the pins.
    explicit AudioCrellan(HRESULT* phr);

    HRESULT MixOnePair();
    HRESULT PassOneThrough();
    // Fills and delivers output buffers with `fill(offset, buffer, capacity)` until the
    // `length` bytes of the result are out.
    template <typename Fill>
    HRESULT DeliverInBuffers(IMediaSample* pInputSample, std::size_t length, Fill fill);
    HRESULT DeliverDownstream(IMediaSample* pSample);
    bool IsAnyInputConnected() const;
    bool IsFormatLatched() const;
    void ReleaseWaitingSamples();

    InputPairing<IMediaSample*> m_InputQueues;
    unsigned int m_nBitsPerSample;
    unsigned int m_nSamplesPerSec;
    unsigned int m_nChannels;
    unsigned int m_nEndOfStreamCount;
    unsigned int m_nBeginFlushCount;
    unsigned int m_nEndFlushCount;
};
