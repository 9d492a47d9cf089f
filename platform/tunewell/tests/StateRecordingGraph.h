#pragma once
// A graph that hands every request to the graph inside it and, on the player's thread, records
// in its own cell the state the inner graph reports after each: tests read a real graph's state
// without reaching the graph from their own thread.

#include <memory>

#include "GraphStates.h"
#include "IPlaybackGraph.h"

class StateRecordingGraph : public IPlaybackGraph {
public:
    StateRecordingGraph(std::unique_ptr<IPlaybackGraph> inner, GraphStates::Cell state)
        : m_inner(std::move(inner)), m_state(std::move(state))
    {
    }

    HRESULT Open(const wchar_t* path) override { return Recorded(m_inner->Open(path)); }
    REFERENCE_TIME Duration() const override { return m_inner->Duration(); }
    HRESULT Run() override { return Recorded(m_inner->Run()); }
    HRESULT Pause() override { return Recorded(m_inner->Pause()); }
    HRESULT Stop() override { return Recorded(m_inner->Stop()); }
    HRESULT Rewind() override { return Recorded(m_inner->Rewind()); }
    FILTER_STATE State() const override { return m_inner->State(); }
    HRESULT Position(REFERENCE_TIME* position) const override { return m_inner->Position(position); }
    HANDLE NoticeEvent() const override { return m_inner->NoticeEvent(); }
    bool TakeEndNotices() override
    {
        const bool ended = m_inner->TakeEndNotices();
        *m_state = m_inner->State();
        return ended;
    }

private:
    HRESULT Recorded(HRESULT hr)
    {
        *m_state = m_inner->State();
        return hr;
    }

    std::unique_ptr<IPlaybackGraph> m_inner;
    GraphStates::Cell m_state;
};
