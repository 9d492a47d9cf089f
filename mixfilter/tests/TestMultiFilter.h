#pragma once
// A small filter on the multi-pin framework for the framework's tests: its pin counts, spare
// pins and types are the test's choice; it records what reaches its hooks and passes each
// sample on to output 0 through InitializeOutputSample and the output pin's Deliver.

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "MultiIOBaseFilter.h"

class TestMultiFilter;

// A hook that holds its first call: it signals `held`, then waits (at most 5 s, so that a
// test whose other side never comes still ends) for `release`.
struct HoldFirstCall {
    HANDLE held = nullptr;
    HANDLE release = nullptr;
};

struct TestFilterOptions {
    int inputs = 1;
    int outputs = 1;
    bool canAddInput = false;
    bool canAddOutput = false;
    // Registers the types; by default PCM audio for every pin of both directions.
    std::function<void(TestMultiFilter&)> registerTypes;
    bool forwardSamples = true;
    bool forwardControl = true; // end of stream and flushes go on through output 0
    HoldFirstCall firstReceive;
    HoldFirstCall firstEndOfStream;
    // When set, Stop signals it on entry, and a Receive waits for it (at most 5 s) between
    // getting the output buffer and passing it on.
    HANDLE stopBegun = nullptr;
    long bufferSize = 8192;
};

class TestMultiFilter : public CMultiIOBaseFilter {
public:
    struct ReceiveRecord {
        int index;
        DWORD threadId;
        bool hasBuffer;     // an output buffer was got for the sample
        bool hadQueue;      // output 0 still had its queue when the sample was passed on
        HRESULT result;     // E_PENDING until the hook returns
    };

    // A new filter with one reference, which the caller owns.
    static TestMultiFilter* Create(const TestFilterOptions& options = TestFilterOptions());

    HRESULT Receive(IMediaSample* pSample, int nIndex) override;
    int GetInitialInputPinCount() override { return m_options.inputs; }
    int GetInitialOutputPinCount() override { return m_options.outputs; }
    bool CanAddInputPin() override { return m_options.canAddInput; }
    bool CanAddOutputPin() override { return m_options.canAddOutput; }
    void RegisterInputTypes() override;
    void RegisterOutputTypes() override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties, int nIndex) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType, int nIndex) override;
    HRESULT EndOfStream(int nIndex) override;
    HRESULT BeginFlush(int nIndex) override;
    HRESULT EndFlush(int nIndex) override;
    STDMETHODIMP Stop() override;

    // What the tests look at.
    using CMultiIOBaseFilter::AddInputMediaType;
    using CMultiIOBaseFilter::AddOutputMediaType;
    using CMultiIOBaseFilter::CreateInitialPins;
    CMultiIOInputPin* InputPin(int i) { return m_InputPins[static_cast<size_t>(i)]; }
    CMultiIOOutputPin* OutputPin(int i) { return m_OutputPins[static_cast<size_t>(i)]; }
    int InputCount() const { return static_cast<int>(m_InputPins.size()); }
    int OutputCount() const { return static_cast<int>(m_OutputPins.size()); }
    size_t InputTypeCount() const { return m_InputTypes.size(); }
    size_t OutputTypeCount() const { return m_OutputTypes.size(); }
    const PinMediaTypeMap& InputPinTypes() const { return m_InputPinTypes; }
    const PinMediaTypeMap& OutputPinTypes() const { return m_OutputPinTypes; }
    int RegisterInputCalls() const { return m_registerInputCalls; }
    int RegisterOutputCalls() const { return m_registerOutputCalls; }

    std::vector<ReceiveRecord> Receives();
    int MaxConcurrentReceives() const { return m_maxConcurrent; }
    std::vector<int> EndOfStreams();
    int MaxConcurrentEndOfStreams() const { return m_maxConcurrentEos; }
    int BeginFlushCount() const { return m_beginFlushes; }
    int EndFlushCount() const { return m_endFlushes; }

private:
    explicit TestMultiFilter(const TestFilterOptions& options);

    TestFilterOptions m_options;
    int m_registerInputCalls = 0;
    int m_registerOutputCalls = 0;
    std::mutex m_mutex;
    std::vector<ReceiveRecord> m_receives;
    std::vector<int> m_endOfStreams;
    std::atomic<int> m_concurrent{0};
    std::atomic<int> m_maxConcurrent{0};
    std::atomic<int> m_concurrentEos{0};
    std::atomic<int> m_maxConcurrentEos{0};
    std::atomic<int> m_beginFlushes{0};
    std::atomic<int> m_endFlushes{0};
    std::atomic<bool> m_firstReceiveTaken{false};
    std::atomic<bool> m_firstEndOfStreamTaken{false};
};

// The test filter's class id.
extern const CLSID CLSID_TestMultiFilter;
