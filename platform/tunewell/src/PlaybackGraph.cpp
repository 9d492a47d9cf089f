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
    // splitter's streaming thread may still push a sample into it: the process dies, or the
    // stop waits for ever. Where Wine's decoding parser exists, it decodes inside GStreamer and
    // feeds the renderer itself, with no decoder filter in between; elsewhere the graph manager
    // renders the file its own way.
    HRESULT hr = RenderThroughDecodingParser(path);
    if (FAILED(hr)) {
        m_graph.Reset();
        hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_graph));
        if (SUCCEEDED(hr))
            hr = m_graph->RenderFile(path, nullptr);
    }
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

HRESULT CPlaybackGraph::RenderThroughDecodingParser(const wchar_t* path)
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_graph));
    if (FAILED(hr))
        return hr;
    ComPtr<IBaseFilter> source, parser;
    if (FAILED(hr = m_graph->AddSourceFilter(path, L"Source", &source)) ||
        FAILED(hr = CoCreateInstance(kDecodingParser, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&parser))) ||
        FAILED(hr = m_graph->AddFilter(parser.Get(), L"Decoding parser")))
        return hr;
    const std::vector<ComPtr<IPin>> sourceOut = Pins(source.Get(), PINDIR_OUTPUT);
    const std::vector<ComPtr<IPin>> parserIn = Pins(parser.Get(), PINDIR_INPUT);
    if (sourceOut.empty() || parserIn.empty())
        return VFW_E_CANNOT_CONNECT;
    if (FAILED(hr = m_graph->ConnectDirect(sourceOut[0].Get(), parserIn[0].Get(), nullptr)))
        return hr;
    bool rendered = false;
    for (const ComPtr<IPin>& out : Pins(parser.Get(), PINDIR_OUTPUT))
        rendered = SUCCEEDED(m_graph->Render(out.Get())) || rendered;
    return rendered ? S_OK : VFW_E_CANNOT_RENDER;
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
    return m_control->Stop();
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
