#pragma once
// A push source for tests: one output pin offering one PCM type, delivering chosen samples.
// In automatic mode a thread of its own delivers the queued samples once the graph runs
// (as a capture source does) and then, if asked, ends the stream; in manual mode the test
// delivers each sample, end of stream and flush on a thread of its choosing, so that the
// order of arrival downstream is exactly the order of its calls.

#include <streams.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "PcmBytes.h"

struct SourceSample {
    std::vector<BYTE> data;
    bool hasTime = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool syncPoint = false;
    bool discontinuity = false;
    bool hasMediaTime = false;
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
};

// A sample of these bytes with these times and no flags.
SourceSample TimedSample(const std::vector<BYTE>& data, REFERENCE_TIME start, REFERENCE_TIME stop);

class PcmSource;

class PcmSourcePin : public CBaseOutputPin {
public:
    PcmSourcePin(PcmSource* pSource, CCritSec* pLock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT Run(REFERENCE_TIME tStart) override;

private:
    static DWORD WINAPI ThreadProc(LPVOID pv);
    void DeliverAll();

    PcmSource* m_pSource;
    HANDLE m_hThread = nullptr;
    HANDLE m_hRun = nullptr;   // manual-reset: the graph runs
    std::atomic<bool> m_bStop{false};
};

class PcmSource : public CBaseFilter {
public:
    struct Options {
        WAVEFORMATEX format = PcmFormat(44100, 16, 2);
        // Fewer bytes cut the type's format block short, down to none.
        ULONG formatLength = sizeof(WAVEFORMATEX);
        long bufferSize = 4096;
        long bufferCount = 4;
        bool automatic = true;      // deliver the queued samples from a thread once running
        bool endOfStream = true;    // automatic mode: end the stream after the last sample
        // When false, a delivery that finds every buffer held downstream says VFW_E_TIMEOUT
        // instead of waiting, so a filter holding buffers for a partner that never comes
        // cannot hang the test.
        bool waitForBuffer = true;
    };

    // A new source with one reference, which the caller owns.
    static PcmSource* Create(const Options& options);
    static PcmSource* Create() { return Create(Options()); }
    // A manual source, the other options at their defaults.
    static PcmSource* CreateManual();

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    // Automatic mode: the samples the thread delivers, in order.
    void QueueSample(const SourceSample& sample);
    // Manual mode: delivers one sample on the calling thread.
    HRESULT DeliverSample(const SourceSample& sample);
    // The same for a sample of these bytes without times or flags.
    HRESULT DeliverBytes(const std::vector<BYTE>& data);
    HRESULT DeliverEndOfStream() { return m_pin.DeliverEndOfStream(); }
    HRESULT DeliverBeginFlush() { return m_pin.DeliverBeginFlush(); }
    HRESULT DeliverEndFlush() { return m_pin.DeliverEndFlush(); }

    PcmSourcePin* Pin() { return &m_pin; }
    // The one type the pin offers and accepts.
    const CMediaType& Type() const { return m_type; }
    const Options& Settings() const { return m_options; }
    // Results of the automatic deliveries and the thread that made them.
    std::vector<HRESULT> DeliveryResults();
    DWORD DeliveryThreadId() const { return m_deliveryThreadId; }
    bool Finished() const { return m_finished; }

private:
    friend class PcmSourcePin;
    explicit PcmSource(const Options& options);

    Options m_options;
    CMediaType m_type;
    CCritSec m_lock;
    PcmSourcePin m_pin;
    std::mutex m_mutex;
    std::vector<SourceSample> m_samples;
    std::vector<HRESULT> m_results;
    std::atomic<DWORD> m_deliveryThreadId{0};
    std::atomic<bool> m_finished{false};
};
