#pragma once
// The player's states and what moves between them, over the graph of the loaded file. Made,
// used and destroyed on the worker thread, inside its apartment.

#include <memory>

#include "ComWorker.h"
#include "IPlaybackGraph.h"

class CPlayer {
public:
    // The numbers CTunewell::GetCurrPlayState reports and ChangePlayState takes.
    enum State { STATE_STOPPED = 0, STATE_PLAYING = 1, STATE_PAUSED = 2 };

    explicit CPlayer(CComWorker& worker);
    ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    bool Load(const wchar_t* path);
    bool Play();
    bool Pause();
    bool Stop();
    bool MoveTo(int state);

    HRESULT Duration(__int64* total) const;
    HRESULT Position(__int64* current) const;
    State CurrentState() const { return m_state; }

private:
    void Unload();
    // The graph has notices: at the end of the file the player stops and rewinds.
    void OnNotices();

    CComWorker& m_worker;
    std::unique_ptr<IPlaybackGraph> m_graph;
    State m_state = STATE_STOPPED;
};
