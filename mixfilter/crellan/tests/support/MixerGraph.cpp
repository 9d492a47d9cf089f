#include "MixerGraph.h"

#include <cstring>

#include <gtest/gtest.h>

#include "CrellanIds.h"

HRESULT CreateFromCrellan(REFCLSID clsid, REFIID iid, void** object)
{
    // Loaded once and never freed, as the recorder does it.
    static HMODULE module = LoadLibraryW(L"Crellan.dll");
    if (module == nullptr)
        return HRESULT_FROM_WIN32(GetLastError());
    auto getClassObject = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (getClassObject == nullptr)
        return E_NOINTERFACE;
    ComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(clsid, IID_IClassFactory, &factory);
    if (FAILED(hr))
        return hr;
    return factory->CreateInstance(nullptr, iid, object);
}

STDMETHODIMP GrabbedBuffers::QueryInterface(REFIID iid, void** object)
{
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISampleGrabberCB)) {
        *object = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP GrabbedBuffers::BufferCB(double, BYTE* buffer, LONG length)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_totalBytes += length;
    if (m_keeping)
        m_buffers.emplace_back(buffer, buffer + length);
    return S_OK;
}

void GrabbedBuffers::SetKeeping(bool keeping)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_keeping = keeping;
}

unsigned long long GrabbedBuffers::TotalBytes() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_totalBytes;
}

std::vector<Bytes> GrabbedBuffers::Buffers() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_buffers;
}

MixerGraph::MixerGraph(Consumer consumer) : m_consumerInput(nullptr), m_sink(nullptr)
{
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IGraphBuilder, &m_graph),
              S_OK);
    m_graph.As(&m_control);
    EXPECT_EQ(CreateFromCrellan(CLSID_QuenbyAudioMixer, IID_IBaseFilter, &m_mixer), S_OK);
    EXPECT_EQ(m_graph->AddFilter(m_mixer.Get(), QUENBY_AUDIO_MIXER_NAME), S_OK);

    if (consumer == Consumer::SampleGrabber) {
        EXPECT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IBaseFilter, &m_consumer),
                  S_OK);
        ComPtr<ISampleGrabber> grabber;
        m_consumer.As(&grabber);
        m_grabbed.reset(new GrabbedBuffers);
        grabber->SetCallback(m_grabbed.get(), 1);
        ComPtr<IEnumPins> pins;
        m_consumer->EnumPins(&pins);
        IPin* pin = nullptr;
        while (pins->Next(1, &pin, nullptr) == S_OK) {
            PIN_DIRECTION direction;
            pin->QueryDirection(&direction);
            if (direction == PINDIR_INPUT && m_consumerInput == nullptr)
                m_consumerInput = pin;
            else
                pin->Release();
        }
    } else {
        m_sink = new RecordingSink;
        m_sink->NonDelegatingQueryInterface(IID_IBaseFilter, &m_consumer);
        m_consumerInput = m_sink->Input();
        m_consumerInput->AddRef();
    }
    m_graph->AddFilter(m_consumer.Get(), L"Consumer");
}

MixerGraph::~MixerGraph()
{
    if (m_control)
        m_control->Stop();
    // When Run fails half-way, Wine's graph believes it is stopped and leaves the filters
    // it had paused as they are; they cannot leave the graph until they stop.
    ComPtr<IEnumFilters> filters;
    if (m_graph && SUCCEEDED(m_graph->EnumFilters(&filters))) {
        IBaseFilter* filter = nullptr;
        while (filters->Next(1, &filter, nullptr) == S_OK) {
            filter->Stop();
            filter->Release();
        }
    }
    if (m_consumerInput != nullptr)
        m_consumerInput->Release();
    if (m_grabbed) {
        ComPtr<ISampleGrabber> grabber;
        if (SUCCEEDED(m_consumer.As(&grabber)))
            grabber->SetCallback(nullptr, 1);
    }
}

TestPcmSource* MixerGraph::AddSource(int input, WORD bitsPerSample, long bufferSize,
                                     long bufferCount)
{
    TestPcmSource* source = AddUnconnectedSource(bitsPerSample, bufferSize, bufferCount);
    EXPECT_EQ(ConnectSource(source, input), S_OK) << "input " << input;
    return source;
}

TestPcmSource* MixerGraph::AddUnconnectedSource(WORD bitsPerSample, long bufferSize,
                                                long bufferCount)
{
    WORD channels = 2;
    auto* source = new TestPcmSource(bitsPerSample, 44100, channels, bufferSize, bufferCount);
    ComPtr<IBaseFilter> filter;
    source->NonDelegatingQueryInterface(IID_IBaseFilter, &filter);
    wchar_t name[32];
    wsprintfW(name, L"Source %d", static_cast<int>(m_sources.size()));
    m_graph->AddFilter(filter.Get(), name);
    m_sources.push_back(filter);
    return source;
}

HRESULT MixerGraph::ConnectSource(TestPcmSource* source, int input)
{
    wchar_t id[16];
    wsprintfW(id, L"Input %d", input);
    return m_graph->ConnectDirect(source->Output(), MixerPin(id).Get(), nullptr);
}

HRESULT MixerGraph::ConnectOutput(const AM_MEDIA_TYPE* type)
{
    return m_graph->ConnectDirect(MixerPin(L"Output 0").Get(), m_consumerInput, type);
}

HRESULT MixerGraph::Run()
{
    HRESULT hr = m_control->Run();
    if (FAILED(hr))
        return hr;
    OAFilterState state;
    return m_control->GetState(5000, &state);
}

HRESULT MixerGraph::Stop()
{
    return m_control->Stop();
}

CMultiIOBaseFilter* MixerGraph::MixerObject() const
{
    return static_cast<CMultiIOBaseFilter*>(m_mixer.Get());
}

ComPtr<IPin> MixerGraph::MixerPin(const wchar_t* id) const
{
    ComPtr<IPin> pin;
    m_mixer->FindPin(id, &pin);
    return pin;
}

FILTER_STATE MixerGraph::MixerState() const
{
    FILTER_STATE state = State_Stopped;
    m_mixer->GetState(0, &state);
    return state;
}

std::vector<Bytes> MixerGraph::Delivered() const
{
    if (m_grabbed)
        return m_grabbed->Buffers();
    std::vector<Bytes> samples;
    for (const auto& event : m_sink->Events())
        if (event.kind == "sample")
            samples.push_back(event.bytes);
    return samples;
}

Bytes Pcm16(std::initializer_list<short> values)
{
    Bytes bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

Bytes Pcm16(std::size_t count, short value)
{
    Bytes bytes(count * 2);
    for (std::size_t k = 0; k < count; ++k)
        std::memcpy(&bytes[2 * k], &value, 2);
    return bytes;
}

std::vector<short> Values16(const Bytes& bytes)
{
    std::vector<short> values(bytes.size() / 2);
    std::memcpy(values.data(), bytes.data(), values.size() * 2);
    return values;
}

Bytes Pattern(std::size_t length, unsigned int seed)
{
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<BYTE>(i * 31 + seed * 77 + (i >> 8));
    return bytes;
}
