#pragma once
// The two-input PCM mixer. What arrives on an input waits until the other input has audio
// too; then equal spans of the oldest of each are averaged value by value into one output
// buffer, which goes straight to the downstream pin on the thread that completed the pair.
// Audio without a partner passes through unchanged once the other input has ended its
// stream (an input left unconnected counts as ended from the start, so one source alone
// passes through). While the other input stays silent for longer than kStallMs of audio and
// one of its own buffers waiting here, audio passes alone at the mix's level, until the
// silent input delivers again; what it then brings for the time already passed is dropped,
// so both inputs stay on one timeline (InputPairing).
//
// CMultiIOBaseFilter stays the first base and nothing precedes its virtual operations:
// hosts call CMultiIOBaseFilter::SetMediaType on the object by its place in the table.

#include <streams.h>

#include <atomic>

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
    HRESULT CheckInputType(const CMediaType* pMediaType) override;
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

    // Stream state reset; an input that is not connected counts as ended.
    virtual HRESULT StartStreaming();
    virtual HRESULT StopStreaming();

    // IMediaFilter
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pPages) override;

    // The mixer publishes no parameters.
    void RegisterParameters() override;

    // How long one input waits for a silent partner before its audio passes through alone.
    static const unsigned int kStallMs = 500;

private:
    // *phr receives the result of making the pins.
    explicit AudioCrellan(HRESULT* phr);

    // Mixes and passes on whatever can go now; pModel (may be NULL) lends its media times
    // to buffers that have no sample properties of their own.
    HRESULT DeliverWhatIsReady(IMediaSample* pModel);
    HRESULT MixNextPair(IMediaSample* pModel, std::size_t length);
    HRESULT PassNextAlone(IMediaSample* pModel, const InputPairing::Step& step);
    // Fills and delivers output buffers with `fill(offset, buffer, capacity)` until the
    // `length` bytes of the result are out, each with its share of `times`.
    template <typename Fill>
    HRESULT DeliverInBuffers(IMediaSample* pModel, std::size_t length,
                             const InputPairing::Times& times, Fill fill);
    HRESULT DeliverDownstream(IMediaSample* pSample);
    std::size_t StallBytes() const;
    bool IsAnyInputConnected() const;
    // S_OK when the type is integer PCM the mixer can average and, where a pin other than
    // the one it is meant for is connected, in that pin's format.
    HRESULT CheckFormatInUse(const CMediaType& type, CBasePin* pIgnored) const;

    InputPairing m_InputQueues;
    unsigned int m_nBitsPerSample;
    unsigned int m_nSamplesPerSec;
    unsigned int m_nChannels;
    // Stream state of each input, under the receive lock.
    bool m_bEnded[2];
    bool m_bEndOfStreamDelivered;
    // Each input's buffer size, read as streaming starts.
    std::size_t m_nBufferBytes[2];
    // Flush state, under the filter lock: the output flushes while any input does.
    bool m_bFlushing[2];
    bool m_bOutputFlushing;
    // Stop refuses samples before it waits for the receive lock, and lets a delivery that
    // is held downstream go.
    std::atomic<bool> m_bStopping;
    std::atomic<bool> m_bDelivering;
};
