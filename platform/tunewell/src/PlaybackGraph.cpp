#include "PlaybackGraph.h"

#include <evcode.h>
#include <uuids.h>

#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Wine's parser that decodes inside GStreamer and hands PCM straight to the renderer.
const CLSID kDecodingParser = {0xf9d8d64e, 0xa144, 0x47dc, {0x8e, 0xe0, 0xf5, 0x34, 0x98, 0x37, 0x2c, 0x29}};

// The filter's pins of the given direction.
std::vector<ComPtr<IPin>> Pins(IBaseFilter* filter, PIN_DIRECTION direction)
{
    std::vector<ComPtr<IPin>> found;
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)))
        return found;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION pinDirection;
        if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction)
            found.push_back(pin);
    }
    return found;
}

} // namespace

CPlaybackGraph::~CPlaybackGraph()
{
    if (m_control)
        Stop();
}

HRESULT CPlaybackGraph::Open(const wchar_t* path)
{
    // Wine's MP3 decoder filter frees its decoding state as a playing graph stops, while the
    // splitter's streaming thread may still push a sample into it: the streaming thread then
    // takes a freed lock, and the process dies (an invalid handle, or a corrupted heap a little
    // later) or the stop waits for ever. Where Wine's decoding parser exists, it decodes inside
    // GStreamer and feeds the sound renderer itself, and a graph with Wine's decoder filter in
    // it is never built; elsewhere the graph manager renders the file its own way.
    ComPtr<IBaseFilter> parser;
    HRESULT hr = CoCreateInstance(kDecodingParser, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&parser));
    if (SUCCEEDED(hr))
        hr = BuildThroughDecodingParser(path, parser.Get());
    else
        hr = RenderWithGraphManager(path);
    if (FAILED(hr))
        return hr;
    // MinGW's headers give IMediaEvent no __uuidof, so it is asked for by its id.
    if (FAILED(hr = m_graph.As(&m_control)) || FAILED(hr = m_graph.As(&m_seeking)) ||
        FAILED(hr = m_graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(m_events.GetAddressOf()))))
        return hr;
    hr = m_seeking->GetDuration(&m_duration);
    if (FAILED(hr))
        return hr;
    return m_duration > 0 ? S_OK : VFW_E_UNSUPPORTED_STREAM;
}

HRESULT CPlaybackGraph::RenderWithGraphManager(const wchar_t* path)
{
    const HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_graph));
    return FAILED(hr) ? hr : m_graph->RenderFile(path, nullptr);
}

HRESULT CPlaybackGraph::BuildThroughDecodingParser(const wchar_t* path, IBaseFilter* parser)
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_graph));
    if (FAILED(hr))
        return hr;
    ComPtr<IBaseFilter> source;
    if (FAILED(hr = m_graph->AddSourceFilter(path, L"Source", &source)) ||
        FAILED(hr = m_graph->AddFilter(parser, L"Decoding parser")))
        return hr;
    const std::vector<ComPtr<IPin>> sourceOut = Pins(source.Get(), PINDIR_OUTPUT);
    const std::vector<ComPtr<IPin>> parserIn = Pins(parser, PINDIR_INPUT);
    if (sourceOut.empty() || parserIn.empty())
        return VFW_E_CANNOT_CONNECT;
    if (FAILED(hr = m_graph->ConnectDirect(sourceOut[0].Get(), parserIn[0].Get(), nullptr)))
        return hr;
    // Each stream goes straight into a sound renderer of its own, made by its class id: the
    // graph manager's Render looks the renderer up among the audio renderer devices, whose
    // registry keys Wine writes again whenever a program lists them, so with several programs
    // at once that lookup now and then fails. Streams that are not sound stay unconnected.
    hr = VFW_E_CANNOT_RENDER;
    bool rendered = false;
    for (const ComPtr<IPin>& out : Pins(parser, PINDIR_OUTPUT))
        rendered = SUCCEEDED(hr = ConnectToSoundRenderer(out.Get())) || rendered;
    return rendered ? S_OK : hr;
}

HRESULT CPlaybackGraph::ConnectToSoundRenderer(IPin* out)
{
    ComPtr<IBaseFilter> renderer;
    HRESULT hr = CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&renderer));
    if (FAILED(hr) || FAILED(hr = m_graph->AddFilter(renderer.Get(), L"Sound renderer")))
        return hr;
    const std::vector<ComPtr<IPin>> in = Pins(renderer.Get(), PINDIR_INPUT);
    hr = in.empty() ? VFW_E_CANNOT_CONNECT : m_graph->ConnectDirect(out, in[0].Get(), nullptr);
    if (FAILED(hr))
        m_graph->RemoveFilter(renderer.Get());
    else
        m_rendererPins.push_back(in[0]);
    return hr;
}

HRESULT CPlaybackGraph::Run()
{
    return m_control->Run();
}

HRESULT CPlaybackGraph::Pause()
{
    return m_control->Pause();
}

HRESULT CPlaybackGraph::Stop()
{
    // The graph manager stops the sound renderer first and the parser after it. Wine's renderer
    // releases the samples it has queued as it stops, while the parser's streaming thread goes
    // on queueing more: now and then the two meet on one sample and the process dies. A
    // flushing renderer takes no sample (it refuses each one at once), so the renderers flush
    // through the stop. Stopping the parser first instead can wait for ever: a paused renderer
    // keeps the parser's only buffer, for which the streaming thread waits.
    if (m_rendererPins.empty() || State() == State_Stopped)
        return m_control->Stop();
    for (const Microsoft::WRL::ComPtr<IPin>& pin : m_rendererPins)
        pin->BeginFlush();
    const HRESULT hr = m_control->Stop();
    for (const Microsoft::WRL::ComPtr<IPin>& pin : m_rendererPins)
        pin->EndFlush();
    return hr;
}

HRESULT CPlaybackGraph::Rewind()
{
    LONGLONG start = 0;
    return m_seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

FILTER_STATE CPlaybackGraph::State() const
{
    OAFilterState state = State_Stopped;
    // A transition still under way gives its target state.
    m_control->GetState(0, &state);
    return static_cast<FILTER_STATE>(state);
}

HRESULT CPlaybackGraph::Position(REFERENCE_TIME* position) const
{
    return m_seeking->GetCurrentPosition(position);
}

HANDLE CPlaybackGraph::NoticeEvent() const
{
    OAEVENT event = 0;
    if (!m_events || FAILED(m_events->GetEventHandle(&event)))
        return nullptr;
    return reinterpret_cast<HANDLE>(event);
}

bool CPlaybackGraph::TakeEndNotices()
{
    bool ended = false;
    long code = 0;
    LONG_PTR first = 0, second = 0;
    while (m_events->GetEvent(&code, &first, &second, 0) == S_OK) {
        ended = ended || code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT;
        m_events->FreeEventParams(code, first, second);
    }
    return ended;
}
