#include "Player.h"

#include <vfwmsgs.h>

#include "PlaybackGraphMaker.h"

CPlayer::CPlayer(CComWorker& worker) : m_worker(worker) {}

CPlayer::~CPlayer()
{
    Unload();
}

void CPlayer::Unload()
{
    m_worker.Watch(nullptr, nullptr);
    m_graph.reset();
    m_state = STATE_STOPPED;
}

bool CPlayer::Load(const wchar_t* path)
{
    Unload();
    if (!path || !*path || !m_worker.InApartment())
        return false;
    std::unique_ptr<IPlaybackGraph> graph = MakePlaybackGraph();
    if (FAILED(graph->Open(path)))
        return false;
    m_graph = std::move(graph);
    m_worker.Watch(m_graph->NoticeEvent(), [this] { OnNotices(); });
    return true;
}

bool CPlayer::Play()
{
    // The request always goes to the graph, which takes a state it is in already as done.
    if (!m_graph || FAILED(m_graph->Run()))
        return false;
    m_state = STATE_PLAYING;
    return true;
}

bool CPlayer::Pause()
{
    if (!m_graph || FAILED(m_graph->Pause()))
        return false;
    m_state = STATE_PAUSED;
    return true;
}

bool CPlayer::Stop()
{
    if (!m_graph)
        return false;
    // The state follows the graph's: once the graph has stopped, the player has, whatever the
    // stop reported on the way and whether or not the file could go back to its start.
    m_graph->Stop();
    if (m_graph->State() != State_Stopped)
        return false;
    m_state = STATE_STOPPED;
    m_graph->Rewind();
    return true;
}

bool CPlayer::MoveTo(int state)
{
    switch (state) {
    case STATE_STOPPED:
        return Stop();
    case STATE_PLAYING:
        return Play();
    case STATE_PAUSED:
        return Pause();
    default:
        return false;
    }
}

HRESULT CPlayer::Duration(__int64* total) const
{
    if (!total)
        return E_POINTER;
    *total = m_graph ? m_graph->Duration() : 0;
    return m_graph ? S_OK : VFW_E_WRONG_STATE;
}

HRESULT CPlayer::Position(__int64* current) const
{
    if (!current)
        return E_POINTER;
    *current = 0;
    if (!m_graph)
        return VFW_E_WRONG_STATE;
    REFERENCE_TIME position = 0;
    const HRESULT hr = m_graph->Position(&position);
    if (SUCCEEDED(hr))
        *current = position;
    return hr;
}

void CPlayer::OnNotices()
{
    if (m_graph->TakeEndNotices())
        Stop();
}
