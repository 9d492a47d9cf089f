#pragma once
// A real filter graph around one mixer created straight from Crellan.dll, as the recorder
// creates it: test sources on its inputs and, on its output, either Wine's Sample Grabber
// (the system's consumer) or a RecordingSink that also sees end of stream and flushes.

#include <streams.h>
#include <wrl/client.h>

#include <memory>
#include <mutex>
#include <vector>

#include "MultiIOBaseFilter.h"
#include "RecordingSink.h"
#include "SampleGrabber.h"
#include "TestPcmSource.h"

using Microsoft::WRL::ComPtr;
using Bytes = std::vector<BYTE>;

// Creates an object of Crellan.dll through its own DllGetClassObject, without registration.
HRESULT CreateFromCrellan(REFCLSID clsid, REFIID iid, void** object);

// Collects what the Sample Grabber hands to its buffer callback.
class GrabbedBuffers : public ISampleGrabberCB {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample*) override { return S_OK; }
    STDMETHODIMP BufferCB(double, BYTE* buffer, LONG length) override;

    std::vector<Bytes> Buffers() const;
    // Counting only, for runs too long to keep every buffer.
    void SetKeeping(bool keeping);
    unsigned long long TotalBytes() const;

private:
    mutable std::mutex m_lock;
    bool m_keeping = true;
    unsigned long long m_totalBytes = 0;
    std::vector<Bytes> m_buffers;
};

class MixerGraph {
public:
    enum class Consumer { SampleGrabber, RecordingSink };

    explicit MixerGraph(Consumer consumer = Consumer::SampleGrabber);
    ~MixerGraph();

    // A source of the given format, added to the graph and connected to input `input`.
    TestPcmSource* AddSource(int input, WORD bitsPerSample = 16, long bufferSize = 8192,
                             long bufferCount = 4);
    // The same without connecting it; ConnectSource then does.
    TestPcmSource* AddUnconnectedSource(WORD bitsPerSample = 16, long bufferSize = 8192,
                                        long bufferCount = 4);
    HRESULT ConnectSource(TestPcmSource* source, int input);
    // With a type, or with the one the mixer's output offers.
    HRESULT ConnectOutput(const AM_MEDIA_TYPE* type = nullptr);

    HRESULT Run();
    HRESULT Stop();

    IBaseFilter* Mixer() const { return m_mixer.Get(); }
    // The object behind the filter, as the recorder reaches it.
    CMultiIOBaseFilter* MixerObject() const;
    ComPtr<IPin> MixerPin(const wchar_t* id) const;
    FILTER_STATE MixerState() const;

    // What reached the consumer: each sample's bytes, in order.
    std::vector<Bytes> Delivered() const;
    RecordingSink* Sink() const { return m_sink; }
    GrabbedBuffers* Grabbed() const { return m_grabbed.get(); }

private:
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IMediaControl> m_control;
    ComPtr<IBaseFilter> m_mixer;
    ComPtr<IBaseFilter> m_consumer;
    IPin* m_consumerInput;
    RecordingSink* m_sink;
    std::unique_ptr<GrabbedBuffers> m_grabbed;
    std::vector<ComPtr<IBaseFilter>> m_sources;
};

// 16-bit values as little-endian bytes, and back.
Bytes Pcm16(std::initializer_list<short> values);
Bytes Pcm16(std::size_t count, short value);
std::vector<short> Values16(const Bytes& bytes);
// A ramp of bytes that differs per `seed`, so that mixed-up samples show.
Bytes Pattern(std::size_t length, unsigned int seed);
