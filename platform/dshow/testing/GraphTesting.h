#pragma once
// Helpers for tests that build real graphs with the platform's filter graph manager.

#include <streams.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ReceivedSample.h"
#include "SampleGrabber.h"

// Enters the multithreaded apartment for a test's lifetime.
class ComApartment {
public:
    ComApartment() { m_hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComApartment()
    {
        if (SUCCEEDED(m_hr)) {
            CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT m_hr;
};

// The object's reference count, read by an AddRef and Release pair.
ULONG RefCount(IUnknown* pUnknown);

// Polls until the condition holds or the time is up; true when it held.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = 5000);

// Calls visit with every moniker of the enumeration, then releases the enumeration.
void ForEachMoniker(IEnumMoniker* pEnum, const std::function<void(IMoniker*)>& visit);

// A string value of the moniker's property bag; empty when it has none.
std::wstring MonikerString(IMoniker* pMoniker, LPCWSTR name);

// A filter graph with its media control; releases everything it holds when it goes.
class TestGraph {
public:
    TestGraph();
    ~TestGraph();
    TestGraph(const TestGraph&) = delete;
    TestGraph& operator=(const TestGraph&) = delete;

    HRESULT Created() const { return m_hr; }
    // Stops the graph and lets it go, which removes and releases its filters.
    void Close();
    IGraphBuilder* Graph() const { return m_pGraph; }
    HRESULT Add(IBaseFilter* pFilter, LPCWSTR name);
    // Connects an output pin to an input pin, with the type when given.
    HRESULT Connect(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pmt = nullptr);
    // Disconnects both ends of the output pin's connection.
    HRESULT DisconnectBoth(IPin* pPin);
    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    // Waits until every transition has finished: GetState's result, and the state.
    HRESULT WaitForState(FILTER_STATE* pState);
    FILTER_STATE State();

private:
    void StopEveryFilter();

    HRESULT m_hr;
    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
};

// The Sample Grabber's callback: records what reaches it and on which thread, and counts
// the bytes.
class GrabberRecorder : public ISampleGrabberCB {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; } // lives on the test's stack
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double sampleTime, IMediaSample* pSample) override;
    STDMETHODIMP BufferCB(double sampleTime, BYTE* pBuffer, LONG bufferLength) override;

    std::vector<ReceivedSample> Buffers();
    size_t Count();
    // Counting only, for runs too long to keep every buffer.
    void SetKeeping(bool keeping);
    unsigned long long TotalBytes();

private:
    void Record(const ReceivedSample& buffer);

    std::mutex m_mutex;
    bool m_keeping = true;
    unsigned long long m_totalBytes = 0;
    std::vector<ReceivedSample> m_buffers;
};

// A Sample Grabber for audio that hands every sample to the callback's SampleCB.
HRESULT CreateAudioGrabber(ISampleGrabberCB* pCallback, IBaseFilter** ppGrabber);

// Asks a capture pin for 44100 Hz 16-bit stereo PCM through IAMStreamConfig; a pin without
// it is left as it is.
void SetCapturePcmFormat(IPin* pPin);
// Suggests count buffers of size bytes to a capture pin through IAMBufferNegotiation; a pin
// without it is left as it is.
void SuggestCaptureBuffers(IPin* pPin, long count, long size);

// Samples from a committed memory allocator of its own, for calling a pin's Receive
// directly.
class SampleFactory {
public:
    explicit SampleFactory(long bufferSize = 8192, long bufferCount = 4);
    ~SampleFactory();
    SampleFactory(const SampleFactory&) = delete;
    SampleFactory& operator=(const SampleFactory&) = delete;

    // A sample holding the bytes, with one reference for the caller; NULL on failure or when
    // the bytes do not fit in one buffer.
    IMediaSample* Make(const std::vector<BYTE>& data);

private:
    IMemAllocator* m_pAllocator = nullptr;
};

// The filter's pin with the given identifier (one reference), or NULL.
IPin* PinById(IBaseFilter* pFilter, LPCWSTR id);
