/*
 * Builds a filter graph around a mixer obtained directly from the DLL's class factory, so no COM
 * registration is needed. The constructor adds the mixer and the chosen consumer; a test then
 * connects sources and the output, runs the graph, pushes data through the returned source
 * pointers and reads the result with Delivered. The graph object keeps a reference on each source,
 * so those raw pointers must not be used after it is gone.
 */
#include "MixerGraph.h"

#include <string>

#include <gtest/gtest.h>

#include "CrellanIds.h"

HMODULE CrellanModule()
{
    // The static is initialised on the first call, so a failed load is remembered too and not
    // tried again.
    static HMODULE module = LoadLibraryW(L"Crellan.dll");
    return module;
}

HRESULT CrellanClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    HMODULE module = CrellanModule();
    if (module == nullptr)
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    // The step through void* avoids a direct cast between unrelated function pointer types, which
    // some compilers warn about.
    auto getClassObject = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (getClassObject == nullptr)
        return E_NOINTERFACE;
    return getClassObject(clsid, iid, object);
}

HRESULT CreateFromCrellan(REFCLSID clsid, REFIID iid, void** object)
{
    ComPtr<IClassFactory> factory;
    HRESULT hr = CrellanClassObject(clsid, IID_IClassFactory, &factory);
    if (FAILED(hr))
        return hr;
    // The null outer object means no aggregation. The factory is released on return, and the
    // created object lives on through the caller's reference.
    return factory->CreateInstance(nullptr, iid, object);
}

// Failures are reported with EXPECT because the ASSERT macros return from the function, which a
// constructor does not allow. Construction therefore goes on after a failed step.
MixerGraph::MixerGraph(Consumer consumer)
{
    EXPECT_EQ(m_graph.Created(), S_OK);
    EXPECT_EQ(CreateFromCrellan(CLSID_QuenbyAudioMixer, IID_IBaseFilter, &m_mixer), S_OK);
    EXPECT_EQ(m_graph.Add(m_mixer.Get(), QUENBY_AUDIO_MIXER_NAME), S_OK);
    if (consumer == Consumer::SampleGrabber) {
        EXPECT_EQ(CreateAudioGrabber(&m_grabbed, &m_consumer), S_OK);
    } else {
        m_sink = TestSink::Create(S_FALSE);
        // Attach takes over the reference from Create without adding one, so m_sink remains valid
        // as long as m_consumer holds the sink.
        m_consumer.Attach(m_sink);
    }
    EXPECT_EQ(m_graph.Add(m_consumer.Get(), L"Consumer"), S_OK);
}

PcmSource* MixerGraph::AddSource(int input, WORD bitsPerSample, long bufferSize, long bufferCount)
{
    PcmSource* source = AddUnconnectedSource(bitsPerSample, bufferSize, bufferCount);
    // The source is returned even when the connection fails; the failure is only reported to the
    // test.
    EXPECT_EQ(ConnectSource(source, input), S_OK) << "input " << input;
    return source;
}

PcmSource* MixerGraph::AddUnconnectedSource(WORD bitsPerSample, long bufferSize, long bufferCount)
{
    return AddUnconnectedSource(PcmFormat(44100, bitsPerSample, 2), bufferSize, bufferCount);
}

PcmSource* MixerGraph::AddUnconnectedSource(const WAVEFORMATEX& format, long bufferSize, long bufferCount)
{
    PcmSource::Options options;
    options.format = format;
    options.bufferSize = bufferSize;
    options.bufferCount = bufferCount;
    options.automatic = false;
    options.waitForBuffer = false;
    PcmSource* source = PcmSource::Create(options);
    m_sources.emplace_back();
    m_sources.back().Attach(source);
    // The source is already in the list, so the first one is named "Source 0".
    const std::wstring name = L"Source " + std::to_wstring(m_sources.size() - 1);
    m_graph.Add(source, name.c_str());
    return source;
}

HRESULT MixerGraph::ConnectSource(PcmSource* source, int input)
{
    const std::wstring id = L"Input " + std::to_wstring(input);
    return m_graph.Connect(source->Pin(), MixerPin(id.c_str()).Get());
}

HRESULT MixerGraph::ConnectOutput(const AM_MEDIA_TYPE* type)
{
    ComPtr<IPin> consumerInput;
    consumerInput.Attach(PinById(m_consumer.Get(), L"In"));
    return m_graph.Connect(MixerPin(L"Output 0").Get(), consumerInput.Get(), type);
}

HRESULT MixerGraph::Run()
{
    HRESULT hr = m_graph.Run();
    // FAILED lets success codes such as S_FALSE through, so a transition that is still under way
    // goes on to the wait below.
    if (FAILED(hr))
        return hr;
    FILTER_STATE state;
    return m_graph.WaitForState(&state);
}

HRESULT MixerGraph::Stop()
{
    return m_graph.Stop();
}

CMultiIOBaseFilter* MixerGraph::MixerObject() const
{
    // The cast is not checked at run time: it relies on the mixer's class deriving from
    // CMultiIOBaseFilter.
    return static_cast<CMultiIOBaseFilter*>(m_mixer.Get());
}

ComPtr<IPin> MixerGraph::MixerPin(const wchar_t* id) const
{
    ComPtr<IPin> pin;
    pin.Attach(PinById(m_mixer.Get(), id));
    return pin;
}

FILTER_STATE MixerGraph::MixerState() const
{
    FILTER_STATE state = State_Stopped;
    // A timeout of 0 asks for the state without waiting for a transition to finish.
    m_mixer->GetState(0, &state);
    return state;
}

std::vector<Bytes> MixerGraph::Delivered()
{
    std::vector<Bytes> delivered;
    // m_sink is set only for the RecordingSink consumer, so it also tells which recorder to read.
    if (m_sink != nullptr) {
        for (const ReceivedSample& sample : m_sink->Samples())
            delivered.push_back(sample.data);
    } else {
        for (const ReceivedSample& buffer : m_grabbed.Buffers())
            delivered.push_back(buffer.data);
    }
    return delivered;
}

Bytes Pcm16(std::size_t count, short value)
{
    return Pcm16Bytes(std::vector<short>(count, value));
}

