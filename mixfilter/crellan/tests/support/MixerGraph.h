#pragma once
// A real filter graph around one mixer created straight from Crellan.dll, as the recorder
// creates it: manual test sources on its inputs and, on its output, either Wine's Sample
// Grabber (the system's consumer) or a test sink that also sees end of stream and flushes.
// The sources never wait for a buffer: a delivery that finds none fails at once, so a
// mixer that kept a source's buffers would fail a test instead of hanging it.

#include <streams.h>
#include <wrl/client.h>

#include <vector>

#include "GraphTesting.h"
#include "MultiIOBaseFilter.h"
#include "PcmSource.h"
#include "TestSink.h"

using Microsoft::WRL::ComPtr;
using Bytes = std::vector<BYTE>;

// Crellan.dll, loaded once by its plain name and never freed, as the recorder loads it;
// NULL when it cannot be loaded.
HMODULE CrellanModule();
// A class object of Crellan.dll from its own DllGetClassObject, without registration.
HRESULT CrellanClassObject(REFCLSID clsid, REFIID iid, void** object);
// Creates an object of Crellan.dll through that class object.
HRESULT CreateFromCrellan(REFCLSID clsid, REFIID iid, void** object);

class MixerGraph {
public:
    enum class Consumer { SampleGrabber, RecordingSink };

    explicit MixerGraph(Consumer consumer = Consumer::SampleGrabber);

    // A stereo 44.1 kHz source, added to the graph and connected to input `input`.
    PcmSource* AddSource(int input, WORD bitsPerSample = 16, long bufferSize = 8192,
                         long bufferCount = 4);
    // The same without connecting it; ConnectSource then does.
    PcmSource* AddUnconnectedSource(WORD bitsPerSample = 16, long bufferSize = 8192,
                                    long bufferCount = 4);
    // The same in any format.
    PcmSource* AddUnconnectedSource(const WAVEFORMATEX& format, long bufferSize = 8192,
                                    long bufferCount = 4);
    HRESULT ConnectSource(PcmSource* source, int input);
    // With a type, or with the one the mixer's output offers.
    HRESULT ConnectOutput(const AM_MEDIA_TYPE* type = nullptr);

    // Runs and waits until every filter runs.
    HRESULT Run();
    HRESULT Stop();

    IBaseFilter* Mixer() const { return m_mixer.Get(); }
    // The object behind the filter, as the recorder reaches it.
    CMultiIOBaseFilter* MixerObject() const;
    ComPtr<IPin> MixerPin(const wchar_t* id) const;
    FILTER_STATE MixerState() const;

    // What reached the consumer: each sample's bytes, in order.
    std::vector<Bytes> Delivered();
    // The test sink, when it is the consumer.
    TestSink* Sink() const { return m_sink; }
    // What the Sample Grabber passed on, when it is the consumer.
    GrabberRecorder* Grabbed() { return &m_grabbed; }

private:
    GrabberRecorder m_grabbed; // outlives the graph, whose grabber calls it
    TestGraph m_graph;
    ComPtr<IBaseFilter> m_mixer;
    ComPtr<IBaseFilter> m_consumer;
    TestSink* m_sink = nullptr; // held through m_consumer
    std::vector<ComPtr<IBaseFilter>> m_sources;
};

// `count` times the 16-bit value, as little-endian bytes.
Bytes Pcm16(std::size_t count, short value);
