#include "StandInGraph.h"

#include "LoaderLock.h"

StandInGraph::~StandInGraph()
{
    // A graph lets go of its file stopped, as the DirectShow one does.
    if (State() != State_Stopped)
        Stop();
}

HRESULT StandInGraph::Open(const wchar_t*)
{
    ++m_script->made;
    // The hang the test asked for: it lasts until the test lets it go.
    if (const HANDLE release = m_script->openHangsUntil) {
        const bool holdLoader = m_script->openHoldsLoader;
        const ULONG_PTR cookie = holdLoader ? HoldLoader() : 0;
        WaitForSingleObject(release, INFINITE);
        if (holdLoader)
            ReleaseLoader(cookie);
    }
    *m_state = State_Stopped;
    return S_OK;
}

REFERENCE_TIME StandInGraph::Duration() const
{
    return 5 * 10000000LL;
}

HRESULT StandInGraph::Run()
{
    ++m_script->runs;
    *m_state = State_Running;
    return S_OK;
}

HRESULT StandInGraph::Pause()
{
    *m_state = State_Paused;
    return S_OK;
}

HRESULT StandInGraph::Stop()
{
    // The hang the test asked for: it lasts until the test lets it go.
    if (const HANDLE release = m_script->stopHangsUntil)
        WaitForSingleObject(release, INFINITE);
    ++m_script->stops;
    *m_state = State_Stopped;
    return S_OK;
}

HRESULT StandInGraph::Rewind()
{
    return m_script->rewind;
}

FILTER_STATE StandInGraph::State() const
{
    return static_cast<FILTER_STATE>(m_state->load());
}

HRESULT StandInGraph::Position(REFERENCE_TIME* position) const
{
    *position = 0;
    return S_OK;
}

StandInGraphs::StandInGraphs() : m_script(std::make_shared<StandInScript>())
{
    std::shared_ptr<StandInScript> script = m_script;
    SetPlaybackGraphMaker([script] { return std::unique_ptr<IPlaybackGraph>(new StandInGraph(script)); });
}

StandInGraphs::~StandInGraphs()
{
    SetPlaybackGraphMaker(nullptr);
}
