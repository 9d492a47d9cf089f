#pragma once
// A sink for tests: one input pin that accepts any type and records what reaches it, which
// thread brought it, and the stream control calls, each also in one list in order of
// arrival. Its ReceiveCanBlock answer and what Receive answers are the test's choice, and
// Receive can be held at a gate to stand for a blocking renderer; its allocator can report
// each request for a buffer, so a test knows when a delivery waits for one.

#include <streams.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "ReceivedSample.h"

class TestSink;

class TestSinkPin : public CBaseInputPin {
public:
    TestSinkPin(TestSink* pSink, CCritSec* pLock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT Inactive() override;
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP ReceiveCanBlock() override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

private:
    TestSink* m_pSink;
};

class TestSink : public CBaseFilter {
public:
    // A new sink with one reference, which the caller owns.
    static TestSink* Create(HRESULT receiveCanBlock);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

    TestSinkPin* Pin() { return &m_pin; }
    std::vector<ReceivedSample> Samples();
    std::vector<DWORD> EndOfStreamThreads();
    int BeginFlushCount() const { return m_beginFlushes; }
    int EndFlushCount() const { return m_endFlushes; }
    // Everything in order of arrival: "sample", "eos", "begin-flush" and "end-flush".
    std::vector<std::string> Events();
    // Forgets everything recorded so far.
    void Clear();
    // What Receive answers after recording a sample; S_OK unless set.
    void SetReceiveResult(HRESULT result) { m_receiveResult = result; }

    // While closed, Receive waits (until opened, flushed or stopped).
    void CloseGate();
    void OpenGate();
    bool WaitUntilBlocked(DWORD timeoutMs);
    // Before the connection: the allocator the pin offers reports each request for a buffer,
    // made before the request may wait for a free one.
    void WatchBufferRequests() { m_bWatchRequests = true; }
    bool WaitForBufferRequest(DWORD timeoutMs);
    void ForgetBufferRequests();

private:
    friend class TestSinkPin;
    explicit TestSink(HRESULT receiveCanBlock);
    ~TestSink() override;

    void RecordEvent(const char* kind);

    CCritSec m_lock;
    TestSinkPin m_pin;
    HRESULT m_receiveCanBlock;
    std::atomic<HRESULT> m_receiveResult{S_OK};
    std::mutex m_mutex;
    std::vector<ReceivedSample> m_samples;
    std::vector<DWORD> m_eosThreads;
    std::vector<std::string> m_events;
    std::atomic<int> m_beginFlushes{0};
    std::atomic<int> m_endFlushes{0};
    HANDLE m_hGateOpen;   // manual-reset
    HANDLE m_hBlocked;    // manual-reset: a Receive waits at the gate
    bool m_bWatchRequests = false;
    HANDLE m_hBufferAsked; // manual-reset: a buffer was asked for
};
