#pragma once
// A graph that plays nothing, for the player's tests: it takes the state it is asked for,
// counts the requests that reach it, and fails or hangs the ones a test chooses, as Wine's
// graphs now and then do.

#include <windows.h>

#include <atomic>
#include <memory>

#include "GraphStates.h"
#include "IPlaybackGraph.h"
#include "PlaybackGraphMaker.h"

// What the test chooses and what it reads back; shared by the test and every graph it makes.
struct StandInScript {
    HRESULT rewind = S_OK;                       // the result of each rewind
    std::atomic<HANDLE> stopHangsUntil{nullptr}; // when set, Stop waits for this event first
    std::atomic<HANDLE> openHangsUntil{nullptr}; // when set, Open waits for this event first,
    std::atomic<bool> openHoldsLoader{false};    // holding the loader's lock meanwhile if this is set

    std::atomic<int> made{0};
    std::atomic<int> runs{0};
    std::atomic<int> stops{0};
    GraphStates states; // each graph's own
};

class StandInGraph : public IPlaybackGraph {
public:
    explicit StandInGraph(std::shared_ptr<StandInScript> script)
        : m_script(std::move(script)), m_state(m_script->states.Add())
    {
    }
    ~StandInGraph() override;

    HRESULT Open(const wchar_t* path) override;
    REFERENCE_TIME Duration() const override;
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT Rewind() override;
    FILTER_STATE State() const override;
    HRESULT Position(REFERENCE_TIME* position) const override;
    HANDLE NoticeEvent() const override { return nullptr; }
    bool TakeEndNotices() override { return false; }

private:
    std::shared_ptr<StandInScript> m_script;
    GraphStates::Cell m_state;
};

// While it lives, players make their graphs from its script.
class StandInGraphs {
public:
    StandInGraphs();
    ~StandInGraphs();
    StandInGraphs(const StandInGraphs&) = delete;
    StandInGraphs& operator=(const StandInGraphs&) = delete;

    StandInScript& Script() { return *m_script; }

private:
    std::shared_ptr<StandInScript> m_script;
};
