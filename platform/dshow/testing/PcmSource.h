#pragma once
// A push source for tests: one output pin offering one PCM type, delivering chosen samples.
// In automatic mode a thread of its own delivers the queued samples once the graph runs
// (as a capture source does) and then, if asked, ends the stream; in manual mode the test
// delivers each sample on a thread of its choosing.

#include <streams.h>

#include <atomic>
#include <mutex>
#include <vector>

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

// 16-bit little-endian values as sample bytes.
std::vector<BYTE> Pcm16Bytes(const std::vector<short>& values);
WAVEFORMATEX PcmFormat(DWORD samplesPerSec, WORD bitsPerSample, WORD channels);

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
        long bufferSize = 4096;
        long bufferCount = 4;
        bool automatic = true;      // deliver the queued samples from a thread once running
        bool endOfStream = true;    // automatic mode: end the stream after the last sample
    };

    // A new source with one reference, which the caller owns.
    static PcmSource* Create(const Options& options);
    static PcmSource* Create() { return Create(Options()); }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    // Automatic mode: the samples the thread delivers, in order.
    void QueueSample(const SourceSample& sample);
    // Manual mode: delivers one sample on the calling thread.
    HRESULT DeliverSample(const SourceSample& sample);
    HRESULT DeliverEndOfStream() { return m_pin.DeliverEndOfStream(); }

    PcmSourcePin* Pin() { return &m_pin; }
    const Options& Settings() const { return m_options; }
    // Results of the automatic deliveries and the thread that made them.
    std::vector<HRESULT> DeliveryResults();
    DWORD DeliveryThreadId() const { return m_deliveryThreadId; }
    bool Finished() const { return m_finished; }

private:
    friend class PcmSourcePin;
    explicit PcmSource(const Options& options);

    Options m_options;
    CCritSec m_lock;
    PcmSourcePin m_pin;
    std::mutex m_mutex;
    std::vector<SourceSample> m_samples;
    std::vector<HRESULT> m_results;
    std::atomic<DWORD> m_deliveryThreadId{0};
    std::atomic<bool> m_finished{false};
};
