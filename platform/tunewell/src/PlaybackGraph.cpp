#include "PlaybackGraph.h"

#include <evcode.h>
#include <uuids.h>

CPlaybackGraph::~CPlaybackGraph()
{
    if (m_control)
        Stop();
}

HRESULT CPlaybackGraph::Open(const wchar_t* path)
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_graph));
    if (FAILED(hr))
        return hr;
    hr = m_graph->RenderFile(path, nullptr);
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
